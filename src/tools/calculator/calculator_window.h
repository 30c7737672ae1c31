#pragma once
// frmCalculator, the Calculator tool: a thin window around CalcEngine. The object lives as long as
// the program, so the engine's state carries over from one opening to the next; the display starts
// again at "0." each time.

#include <QDialog>
#include <array>

#include "tools/calculator/calc_engine.h"
#include "tools/calculator/calculator_keypad.h"
#include "ui/services.h"

class QLabel;
class QPushButton;

namespace marvesk::tools::calculator {

class frmCalculator final : public QDialog {
  Q_OBJECT

 public:
  // Initialize: registers the common controls and builds the controls.
  explicit frmCalculator(const ui::Services& services, QWidget* parent = nullptr);

  // Load, then the modal loop; returns when the window has been closed.
  void ShowModal();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls();
  void Load();
  void cmdCalc_Click(int Index);
  void Form_KeyDown(int KeyCode);
  void Form_KeyPress(char32_t KeyAscii);
  void PressFromKeyboard(int Index);
  void cs_Click();

  ui::Services services_;
  CalcEngine engine_;

  QLabel* lblDisplay = nullptr;
  QWidget* Shape1 = nullptr;
  QWidget* Shape2 = nullptr;
  std::array<QPushButton*, kKeypadButtons> cmdCalc{};
  QPushButton* cs = nullptr;
};

}  // namespace marvesk::tools::calculator
