#include "tools/autorun/autorun_killer_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "tools/autorun/delete_autorun_folder.h"
#include "ui/app_icon.h"
#include "ui/dialog_keys.h"
#include "ui/look.h"

namespace marvesk::tools::autorun {
namespace {

// While the removal runs the window keeps painting and the program's timers keep ticking; the
// window takes no input meanwhile and shows the busy pointer.
class BusyWhileWaiting final : public WaitFeedback {
 public:
  explicit BusyWhileWaiting(QWidget* window) : window_(window) {}
  ~BusyWhileWaiting() override { WaitOver(); }

  void KeepResponsive() override {
    if (!busy_) {
      busy_ = true;
      window_->setEnabled(false);
      QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, kWaitSliceMs);
  }

  void WaitOver() override {
    if (!busy_) return;
    busy_ = false;
    QApplication::restoreOverrideCursor();
    window_->setEnabled(true);
  }

 private:
  QWidget* window_;
  bool busy_ = false;
};

}  // namespace

frmAuto::frmAuto(const ui::Services& services, QWidget* owner) : QDialog(owner), services_(services) {
  BuildControls();
  FillDriveList();
}

void frmAuto::BuildControls() {
  setObjectName(QStringLiteral("frmAuto"));
  setWindowTitle(QStringLiteral("Autorun Killer"));
  ui::MakeFixedWindow(this, 5895, 3840, ui::TitleButtons::CloseOnly);
  ui::KeepOpenOnEscape(this);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(ui::Picture(QStringLiteral(":/marvesk/autorun_killer.png")));
  Image1->setScaledContents(true);
  Image1->setGeometry(6, 6, ui::Twips(675), ui::Twips(705));

  Label4 = ui::MakeLabel(this, "Label4", "Erasers Folders Autorun.inf", ui::MsSansSerif(18, true), Qt::red);
  Label4->adjustSize();
  Label4->move(62, 6 + (Image1->height() - Label4->height()) / 2);

  Frame1 = new QGroupBox(QStringLiteral("Select Drive All There Autorun.inf"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  // The frame's heading is a size smaller than the others: at 9.75 pt it is wider than half the window.
  Frame1->setFont(ui::MsSansSerif(8.25, true));
  Frame1->setGeometry(6, 60, 190, 64);
  Drive1 = new ui::DriveComboBox(services_.drives, Frame1);
  Drive1->setObjectName(QStringLiteral("Drive1"));
  Drive1->setFont(ui::MsSansSerif(8.25));
  Drive1->setGeometry(10, 28, 170, 24);

  cmdHapus = ui::MakePushButton(this, "cmdHapus", "&Delete Autorun.inf", "Delete Now", QRect(198, 60, ui::Twips(2775), ui::Twips(975)),
                                ui::MsSansSerif(12, true));

  // Holds the selected drive; never shown.
  Label1 = ui::MakeLabel(this, "Label1", "Label1", ui::MsSansSerif(8.25), Qt::black);
  Label1->move(200, 132);
  Label1->hide();

  Label2 = ui::MakeLabel(this, "Label2",
                     "Windows Operating System does not allow to delete Autorun.inf folder because in it there are "
                     "the names of the folders that lead users are not permitted to remove manually, namely: con, "
                     "aux, and nul.xxxxxxx.",
                     ui::MsSansSerif(8.25), Qt::black);
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label2->setGeometry(6, 128, 375, 42);

  Label3 = ui::MakeLabel(this, "Label3", "For more information, go here:", ui::MsSansSerif(9.75, true), Qt::red);
  Label3->adjustSize();
  Label3->move(8, 170);

  Label5 = ui::MakeLabel(this, "Label5", kArticle120716, ui::MsSansSerif(8.25, true), Qt::blue);
  Label6 = ui::MakeLabel(this, "Label6", kArticle279868, ui::MsSansSerif(8.25, true), Qt::blue);
  int linkTop = 189;
  for (QLabel* link : {Label5, Label6}) {
    link->adjustSize();
    link->move(8, linkTop);
    link->setCursor(ui::HandCursor());
    link->installEventFilter(this);
    linkTop += link->height() + 2;
  }

  Command1 = ui::MakePushButton(this, "Command1", "&Close", "Close", QRect(303, 186, 80, 28));

  setTabOrder(Drive1, cmdHapus);
  setTabOrder(cmdHapus, Command1);
  ui::UseHandCursor(this);

  connect(Drive1, &QComboBox::currentIndexChanged, this, &frmAuto::Drive1_Change);
  connect(cmdHapus, &QPushButton::clicked, this, &frmAuto::cmdHapus_Click);
  connect(Command1, &QPushButton::clicked, this, &frmAuto::Command1_Click);
}

// The drive list starts at the drive of the process's current folder.
void frmAuto::FillDriveList() {
  const std::string current = services_.drives.ProcessCurrentFolder();
  const char currentLetter =
      current.empty() ? '\0' : static_cast<char>(QChar::fromLatin1(current.front()).toLower().toLatin1());
  Drive1->Fill(currentLetter);
}

bool frmAuto::FolderExists(const std::string& path) { return autorun::FolderExists(services_.files, path); }

void frmAuto::UpdateDrive() {
  const platform::DriveEntry* picked = Drive1->Current();
  // The entry as picked, also when its volume has gone and it is no longer in the list.
  Label1->setText(picked != nullptr ? QString::fromStdString(picked->text).left(2) : QString());
  selectedVolume_ = picked != nullptr ? picked->identity : std::string();
}

void frmAuto::Drive1_Change() { UpdateDrive(); }

void frmAuto::cmdHapus_Click() {
  BusyWhileWaiting feedback(this);
  deleting_ = true;
  DeleteAutorunFolder({services_.drives, services_.files, services_.commands, services_.messageBoxes},
                      Label1->text().toStdString(), selectedVolume_, feedback);
  deleting_ = false;
}

void frmAuto::Label5_Click() { OpenArticle(kArticle120716); }

void frmAuto::Label6_Click() { OpenArticle(kArticle279868); }

void frmAuto::OpenArticle(const char* address) {
  services_.shell.Execute(0, "open", address, "", "", platform::kSwShowNormal);
}

void frmAuto::Command1_Click() { close(); }

void frmAuto::reject() {
  if (!deleting_) QDialog::reject();
}

void frmAuto::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  UpdateDrive();
}

void frmAuto::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) UpdateDrive();
}

void frmAuto::closeEvent(QCloseEvent* event) {
  if (deleting_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

bool frmAuto::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && (watched == Label5 || watched == Label6)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint())) {
      watched == Label5 ? Label5_Click() : Label6_Click();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace marvesk::tools::autorun
