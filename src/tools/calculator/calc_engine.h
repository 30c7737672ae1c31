#pragma once
// CalcEngine: the desk calculator behind frmCalculator. It reacts to the caption of the pressed
// button and yields the display text; the window only turns clicks and keys into presses.

#include <string>
#include <string_view>

namespace marvesk::tools::calculator {

class CalcEngine {
 public:
  // Performs the action of the button with that caption. True when the beep is to sound: a second
  // decimal point in one entry, which is refused. An unknown caption only clears an error.
  bool Press(std::string_view caption);

  // What lblDisplay shows: always with a decimal point, without the zero before it.
  std::string DisplayText() const;

 private:
  void StartEntryIfDue();
  void TypeDigit(char digit);
  bool TypePoint();
  void ChooseOperator(std::string_view caption);
  void Percent();
  void Equals();
  void ChangeSign();
  void Backspace();
  void Reciprocal();
  void SquareRoot();
  double EntryValue() const;
  void ShowResult(double result, double& into);

  std::string EntryText;
  double Operand1 = 0;
  double Operand2 = 0;
  std::string PendingOperator;
  bool NewEntry = false;
  bool ResultShown = false;
  bool TakeOperand2 = false;
};

}  // namespace marvesk::tools::calculator
