// The anchor for the idle figures of bench/program_bench.sh: a minimal Qt dialog (a label and
// an OK button) that sits idle until it is closed. What it costs is what Qt and the display cost
// any program.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Minimal dialog"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("Nothing happens here."), &dialog));
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  layout->addWidget(ok);
  return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
