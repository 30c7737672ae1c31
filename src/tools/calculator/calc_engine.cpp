#include "tools/calculator/calc_engine.h"

#include <cmath>

#include "tools/calculator/number_text.h"

namespace marvesk::tools::calculator {

bool CalcEngine::Press(std::string_view caption) {
  if (EntryText == kErrorText) EntryText.clear();

  if (caption.size() == 1 && caption[0] >= '0' && caption[0] <= '9') {
    TypeDigit(caption[0]);
  } else if (caption == ".") {
    return TypePoint();
  } else if (caption == "+" || caption == "-" || caption == "X" || caption == "/") {
    ChooseOperator(caption);
  } else if (caption == "%") {
    Percent();
  } else if (caption == "=") {
    Equals();
  } else if (caption == "+/-") {
    ChangeSign();
  } else if (caption == "Backspace") {
    Backspace();
  } else if (caption == "CE") {
    EntryText.clear();
  } else if (caption == "C") {
    EntryText.clear();
    Operand1 = 0;
    Operand2 = 0;
  } else if (caption == "1/x") {
    Reciprocal();
  } else if (caption == "sqrt") {
    SquareRoot();
  }
  return false;
}

std::string CalcEngine::DisplayText() const {
  if (EntryText.empty()) return "0.";
  std::string text = EntryText;
  if (text.find('.') == std::string::npos) text += '.';
  if (text.front() == '0') text.erase(0, 1);
  if (text == ".") return "0.";
  return text;
}

void CalcEngine::StartEntryIfDue() {
  if (NewEntry) {
    EntryText.clear();
    NewEntry = false;
  }
  if (ResultShown) {
    EntryText.clear();
    ResultShown = false;
  }
}

void CalcEngine::TypeDigit(char digit) {
  StartEntryIfDue();
  EntryText += digit;
  // An entry beyond the range of a double has no value to work with.
  if (!std::isfinite(EntryValue())) EntryText = kErrorText;
}

bool CalcEngine::TypePoint() {
  StartEntryIfDue();
  if (EntryText.find('.') != std::string::npos) return true;
  EntryText += '.';
  return false;
}

// Operators do not chain: a pending operation is dropped, not carried out.
void CalcEngine::ChooseOperator(std::string_view caption) {
  Operand1 = EntryValue();
  PendingOperator = caption;
  NewEntry = true;
  TakeOperand2 = true;
}

void CalcEngine::Percent() { ShowResult(EntryValue() / 100 * Operand1, Operand2); }

void CalcEngine::Equals() {
  if (TakeOperand2) {
    Operand2 = EntryValue();
    TakeOperand2 = false;
  }
  if (PendingOperator == "/" && Operand2 == 0) {
    EntryText = kErrorText;
  } else if (PendingOperator == "+") {
    ShowResult(Operand1 + Operand2, Operand1);
  } else if (PendingOperator == "-") {
    ShowResult(Operand1 - Operand2, Operand1);
  } else if (PendingOperator == "X") {
    ShowResult(Operand1 * Operand2, Operand1);
  } else if (PendingOperator == "/") {
    ShowResult(Operand1 / Operand2, Operand1);
  } else {
    ShowResult(EntryValue(), Operand1);
  }
  ResultShown = true;
}

void CalcEngine::ChangeSign() {
  if (EntryText.empty()) return;
  if (EntryText.front() == '-') {
    EntryText.erase(0, 1);
  } else {
    EntryText.insert(0, 1, '-');
  }
}

// An entry whose value is zero (0.0, a lone minus) cannot be shortened.
void CalcEngine::Backspace() {
  if (EntryValue() == 0) return;
  EntryText.pop_back();
  Operand1 = EntryValue();
}

void CalcEngine::Reciprocal() {
  const double x = EntryValue();
  if (x == 0) {
    EntryText = kErrorText;
    return;
  }
  ShowResult(1 / x, Operand1);
}

void CalcEngine::SquareRoot() {
  const double x = EntryValue();
  if (x < 0) {
    EntryText = kErrorText;
    return;
  }
  ShowResult(std::sqrt(x), Operand1);
}

double CalcEngine::EntryValue() const { return ParseValue(EntryText); }

// A result beyond the range of a double, or one whose 15-digit text would read back beyond it
// (just below the largest double), is an error like the others: the operand keeps its value and
// the entry never holds a text that has no value.
void CalcEngine::ShowResult(double result, double& into) {
  std::string text = FormatGeneral(result);
  if (!std::isfinite(result) || !std::isfinite(ParseValue(text))) {
    EntryText = kErrorText;
    return;
  }
  into = result;
  EntryText = std::move(text);
}

}  // namespace marvesk::tools::calculator
