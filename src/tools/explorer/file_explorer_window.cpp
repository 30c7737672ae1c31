/*
 * Runs the File Explorer dialog: a drive box, a folder list and a hidden file list feed a table of
 * the folder's files with their size, type and time, plus three status captions. A folder change
 * flows from Dir1's Change signal to Dir1_Change, which points File1 at the folder (its PathChange
 * updates the total size) and then rebuilds the rows in FillFileList. While DriveChanging is set,
 * FillFileList stops early, so during a drive change the rows are built once, at its end. Reads
 * that meet a drive that is not ready go through a Retry/Cancel loop, and Cancel moves the window
 * to the drive of the process's current folder.
 */
#include "tools/explorer/file_explorer_window.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>
#include <ranges>

#include "tools/explorer/explorer_paths.h"
#include "tools/explorer/explorer_rules.h"
#include "tools/explorer/file_list_box.h"
#include "tools/explorer/folder_list_box.h"
#include "tools/explorer/properties_model.h"
#include "ui/dialog_keys.h"
#include "ui/look.h"

namespace marvesk::tools::explorer {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

// Converts with an explicit length, so the string_view need not be null-terminated.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A boxed, left-aligned caption at a fixed place in the dialog, created as a child of parent.
QLabel* MakeStatusLabel(QWidget* parent, const char* name, QRect place) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setLineWidth(1);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setGeometry(place);
  return label;
}

// White and black, as the list view is.
void PaintAsList(QWidget* control) {
  QPalette palette = control->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  control->setPalette(palette);
}

}  // namespace

// files_ is built from the services' files and drives before BuildControls runs, since both list
// boxes are created over it.
frmBrowse::frmBrowse(const ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services), files_(services.files, services.drives) {
  BuildControls();
}

frmBrowse::~frmBrowse() = default;

void frmBrowse::BuildControls() {
  setObjectName(QStringLiteral("frmBrowse"));
  setWindowTitle(QStringLiteral("File Explorer"));
  ui::MakeFixedWindow(this, 10365, 5100, ui::TitleButtons::CloseOnly);
  ui::KeepOpenOnEscape(this);
  setFont(ui::MsSansSerif(8.25));

  Frame1 = new QFrame(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  // Starts two pixels left of the dialog and is four pixels wider than it, so the line runs past
  // both edges.
  Frame1->setGeometry(-2, 0, width() + 4, ui::Twips(45));

  Drive1 = new ui::DriveComboBox(services_.drives, this);
  Drive1->setObjectName(QStringLiteral("Drive1"));
  Drive1->setGeometry(8, 10, 157, 22);

  Dir1 = new FolderListBox(files_, this);
  Dir1->setObjectName(QStringLiteral("Dir1"));
  Dir1->setGeometry(8, 38, 157, 228);

  Combo1 = new QComboBox(this);
  Combo1->setObjectName(QStringLiteral("Combo1"));
  // Combo1_Click turns indexes 0, 1 and 2 into the file list's hidden and system switches.
  Combo1->addItems({QStringLiteral("Show All files"), QStringLiteral("Hide hidden files"),
                    QStringLiteral("Hide hidden & system files")});
  Combo1->setGeometry(8, 276, 157, 22);

  PropertiesList = new QTreeView(this);
  PropertiesList->setObjectName(QStringLiteral("PropertiesList"));
  rows_ = new PropertiesModel(this);
  PropertiesList->setModel(rows_);
  PropertiesList->setFont(ui::Arial(9));
  PaintAsList(PropertiesList);
  PropertiesList->setRootIsDecorated(false);
  PropertiesList->setItemsExpandable(false);
  PropertiesList->setUniformRowHeights(true);  // so that 100,000 rows are never measured one by one
  PropertiesList->setSelectionBehavior(QAbstractItemView::SelectRows);
  PropertiesList->setSelectionMode(QAbstractItemView::SingleSelection);
  PropertiesList->setAllColumnsShowFocus(true);
  PropertiesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PropertiesList->setGeometry(171, 10, 506, 224);
  QHeaderView* header = PropertiesList->header();
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  // One width per column of PropertiesModel; the loop reads kColumnCount entries, which is four.
  const int widths[] = {2800, 1515, 1045, 2175};  // twips
  for (int column = 0; column < PropertiesModel::kColumnCount; ++column) {
    header->resizeSection(column, ui::Twips(widths[column]));
  }

  File1 = new FileListBox(files_, this);
  File1->setObjectName(QStringLiteral("File1"));

  lblFileSort = MakeStatusLabel(this, "lblFileSort", QRect(171, 242, 168, 20));
  lblDirSize = MakeStatusLabel(this, "lblDirSize", QRect(340, 242, 168, 20));
  lblFileNum = MakeStatusLabel(this, "lblFileNum", QRect(509, 242, 168, 20));

  cmdRemove = ui::MakePushButton(this, "cmdRemove", "&Run", "Run File/Application", QRect(297, 272, 90, 28));
  Button1 = ui::MakePushButton(this, "Button1", "&Close", "Close", QRect(587, 272, 90, 28));
  // Off so that Return in the dialog does not press Run or Close through Qt's automatic default
  // button.
  cmdRemove->setAutoDefault(false);
  Button1->setAutoDefault(false);

  for (QWidget* control : {static_cast<QWidget*>(Drive1), static_cast<QWidget*>(Dir1), static_cast<QWidget*>(File1)}) {
    PaintAsList(control);
  }
  // File1 is left out of the tab order: it is never shown or enabled.
  setTabOrder(Drive1, Dir1);
  setTabOrder(Dir1, Combo1);
  setTabOrder(Combo1, PropertiesList);
  setTabOrder(PropertiesList, cmdRemove);
  setTabOrder(cmdRemove, Button1);
  ui::UseHandCursor(this);

  // A lambda drops the index argument; each change of index, whether made by the user or by code,
  // runs Drive1_Change.
  connect(Drive1, &QComboBox::currentIndexChanged, this, [this] { Drive1_Change(); });
  connect(Dir1, &FolderListBox::Change, this, &frmBrowse::Dir1_Change);
  connect(Dir1, &FolderListBox::Click, this, &frmBrowse::Dir1_Click);
  connect(Dir1, &FolderListBox::NotReady, this, &frmBrowse::Dir1_NotReady);
  connect(File1, &FileListBox::PathChange, this, &frmBrowse::File1_PathChange);
  // activated fires only when the user picks an entry, so setCurrentIndex in ResetControls does
  // not read the folder again.
  connect(Combo1, &QComboBox::activated, this, &frmBrowse::Combo1_Click);
  connect(PropertiesList, &QTreeView::doubleClicked, this, &frmBrowse::PropertiesList_DblClick);
  connect(cmdRemove, &QPushButton::clicked, this, &frmBrowse::cmdRemove_Click);
  connect(Button1, &QPushButton::clicked, this, &frmBrowse::Button1_Click);
}

// The controls as they were drawn: all files, the initial captions, and the drive, folder and
// files of the process's current folder, read without any change being told.
void frmBrowse::ResetControls() {
  Combo1->setCurrentIndex(0);
  lblFileSort->setText(QStringLiteral("Sorts of files"));
  lblDirSize->setText(QStringLiteral("Total directory size"));
  lblFileNum->setText(QStringLiteral("Number of files"));
  rows_->Clear();
  PropertiesList->show();

  // The process's current folder gives both the starting drive and the starting folder.
  const std::string start = services_.drives.ProcessCurrentFolder();
  FillDriveList(DriveLetterOf(start));
  {
    // Blocked so Dir1's Change does not start Dir1_Change and a fill here; Load fills once
    // afterwards.
    const QSignalBlocker quiet(Dir1);
    // Falls back only when the chain has a first step to go to; otherwise Dir1 stays where it was.
    if (Dir1->SetPath(start) != platform::kErrorSuccess && !FolderChainOf(start).empty()) {
      Dir1->SetPath(FolderChainOf(start).front().path);  // the drive's root when the folder is gone
    }
  }
  // Reset reads the list directly, so File1 emits no PathChange; both switches on matches Combo1
  // at index 0.
  File1->List().Reset(Dir1->Path(), true, true);
}

// The drive list read afresh, at the drive of the letter, told to no one.
void frmBrowse::FillDriveList(char select) {
  Drive1->Fill(select);
  // files_ is told the letter and volume identity of the drive now picked, the volume its reads
  // are held to.
  if (const platform::DriveEntry* picked = Drive1->Current()) files_.Expect(picked->letter, picked->identity);
}

// Order matters: the controls and lists are read first, then the rows and the total size are built
// from that same listing.
void frmBrowse::Load() {
  ResetControls();
  FillFileList();
  Total_Size();
}

// exec blocks until the dialog closes; Load runs first, so each opening starts afresh.
void frmBrowse::ShowModal() {
  Load();
  exec();
}

// The default QLocale's decimal point, as a string.
std::string frmBrowse::DecimalSeparator() const { return QLocale().decimalPoint().toStdString(); }

// Reads the file list's current entry, so SetListIndex must be called first; no current entry
// gives a size of 0.
void frmBrowse::FileSize() {
  const platform::FolderEntry* entry = File1->List().Current();
  SizeText = explorer::SizeText(entry != nullptr ? entry->facts.length : 0, decimalSeparator_);
}

void frmBrowse::FileExt() {
  const platform::FolderEntry* entry = File1->List().Current();
  // With no current entry the extension is empty.
  ExtText = entry != nullptr ? ExtensionOf(entry->name) : std::string();
}

// Both work on ExtText in place, so FileExt must run before them.
void frmBrowse::CapsOff() { ExtText = explorer::CapsOff(ExtText); }

void frmBrowse::CapsOn() { ExtText = explorer::CapsOn(ExtText); }

void frmBrowse::Total_Size() {
  FileList& list = File1->List();
  decimalSeparator_ = DecimalSeparator();
  double total = 0;
  // Sums every listed file's length by stepping the current index through the list, in a double.
  for (std::size_t i = 0; i < list.ListCount(); ++i) {
    list.SetListIndex(static_cast<int>(i));
    // Current() is not null here, since i is below ListCount.
    total += static_cast<double>(list.Current()->facts.length);
  }
  list.SetListIndex(0);
  // Leaves no entry current, as each read of the list does.
  list.SetListIndex(-1);
  lblDirSize->setText(Q(DirSizeCaption(total, decimalSeparator_)));
}

void frmBrowse::FillFileList() {
  FileList& list = File1->List();
  decimalSeparator_ = DecimalSeparator();
  // FolderPrefix is refreshed even while a drive change holds the fill back.
  FolderPrefix = FolderPrefixOf(list.Path());
  // During Drive1_Change, Dir1's Change chain reaches this point; the rows are left for
  // Drive1_Change to build once the change ends.
  if (DriveChanging) return;

  const std::size_t count = list.ListCount();
  // Hidden while the rows are rebuilt and shown again at the end.
  PropertiesList->hide();
  rows_->Clear();
  // An empty folder or a failed read: captions for an empty folder and no rows.
  if (count == 0) {
    PropertiesList->show();
    lblFileNum->setText(Q(kEmptyCountCaption));
    lblFileSort->setText(Q(kNoFilesCaption));
    lblDirSize->setText(Q(kEmptyDirSizeCaption));
    return;
  }

  // Each row's texts come from the member steps a caller uses: make entry i current, take its size
  // and its extension, pass that through CapsOff, then turn it into a type text.
  std::vector<PropertiesModel::RowTexts> texts(count);
  for (std::size_t i = 0; i < count; ++i) {
    list.SetListIndex(static_cast<int>(i));
    CurrentItem = static_cast<int>(i);
    FileSize();
    FileExt();
    CapsOff();
    texts[i] = {SizeText, TypeText(ExtText)};
  }
  // The rows share the listing itself; a later Read swaps in a new vector, so the rows keep what
  // they were filled with.
  const auto entries = list.Snapshot();
  rows_->Fill(entries, FolderPrefix, std::move(texts));
  // The sorts caption is built from the entries' names alone.
  lblFileSort->setText(Q(SortsCaption(*entries | std::views::transform(&platform::FolderEntry::name))));
  PropertiesList->show();
  lblFileNum->setText(Q(CountCaption(count)));
}

void frmBrowse::Dir1_Change() {
  // Interim captions while the new folder is read.
  lblFileNum->setText(Q(kCountingCaption));
  lblFileSort->setText(Q(kSortingCaption));
  lblDirSize->setText(Q(kSizingCaption));
  PropertiesList->hide();
  // Rows are cleared only when the old list had files.
  if (File1->List().ListCount() > 0) rows_->Clear();
  // Painted now, because the read and fill below run before the event loop would paint them.
  lblFileNum->repaint();
  lblFileSort->repaint();
  PropertiesList->show();
  // File1's PathChange runs Total_Size before the rows are built; for an empty folder FillFileList
  // then overwrites that size caption.
  File1->SetPath(Dir1->Path());
  FillFileList();
}

// A click on a folder clears any drive change still marked, so fills go through again.
void frmBrowse::Dir1_Click() { DriveChanging = false; }

void frmBrowse::File1_PathChange() { Total_Size(); }

void frmBrowse::Drive1_Change() {
  const char letter = DriveLetterOf(Drive1->currentText().toStdString());
  const platform::DriveEntry* picked = Drive1->Current();
  // Nothing is done for an entry without a drive letter or when no drive is current.
  if (letter == 0 || picked == nullptr) return;
  const std::string volume = picked->identity;
  // Set before Dir1 moves, so the Change chain it sets off reads the files but builds no rows.
  DriveChanging = true;
  platform::Status status = platform::kErrorSuccess;
  // Each Retry points the folder list again; the loop ends on success or on any failure other than
  // not ready.
  while ((status = PointFolderListAt(letter, volume)) == platform::kErrorNotReady) {
    const MessageAnswer answer = services_.messageBoxes.Show(NotReadyText(letter), kNotReadyTitle, MessageIcon::Stop,
                                                             MessageButtons::RetryCancel);
    // Cancel puts the drive box back on the folder list's drive.
    if (answer != MessageAnswer::Retry) {
      DriveChanging = false;
      ReturnToFolderListDrive();
      return;
    }
  }
  // However the change ends, later fills must not stay blocked.
  DriveChanging = false;
  // A failure other than not ready leaves the rows as they were.
  if (status == platform::kErrorSuccess) FillFileList();
}

platform::Status frmBrowse::PointFolderListAt(char driveLetter, const std::string& volume) {
  // CheckVolume's failure is returned before anything moves.
  if (const auto ready = services_.drives.CheckVolume(driveLetter, volume); ready != platform::kErrorSuccess) return ready;
  files_.Expect(driveLetter, volume);
  const std::string folder = services_.drives.CurrentFolderOf(driveLetter);
  // SetPath emits Change only when the path moves, so staying on the same folder needs the
  // explicit Dir1_Change below.
  const bool alreadyThere = Dir1->Path() == folder;
  if (const auto pointed = Dir1->SetPath(folder); pointed != platform::kErrorSuccess) return pointed;
  // The files may have met the missing medium after the folders did not: a retry reads them
  // again even though the folder list does not move.
  if (alreadyThere && File1->List().ReadStatus() == platform::kErrorNotReady) Dir1_Change();
  // The file list's read decides: not ready makes the caller ask again, and anything else counts
  // as success.
  return File1->List().ReadStatus() == platform::kErrorNotReady ? platform::kErrorNotReady : platform::kErrorSuccess;
}

// Back to the drive of the folder shown; when that is another drive, its change fills the list.
void frmBrowse::ReturnToFolderListDrive() {
  const char letter = DriveLetterOf(Dir1->Path());
  for (int i = 0; i < Drive1->count(); ++i) {
    if (DriveLetterOf(Drive1->itemText(i).toStdString()) == letter) {
      // setCurrentIndex emits only when the index changes, so returning to the drive already shown
      // does nothing more.
      Drive1->setCurrentIndex(i);
      return;
    }
  }
}

void frmBrowse::Combo1_Click(int index) {
  FileList& list = File1->List();
  // Only the three filter entries are handled.
  if (index < 0 || index > 2) return;
  // SetSwitches reads the folder again, so each Retry reads it anew.
  const bool read = WhileNotReady([&] {
    switch (index) {
      // 0 lists all files, 1 leaves hidden files out, and 2 leaves hidden and system files out.
      case 0: list.SetSwitches(true, true); break;
      case 1: list.SetSwitches(false, true); break;
      default: list.SetSwitches(false, false); break;
    }
    return list.ReadStatus();
  });
  // After Cancel, LeaveGoneDrive has already moved the window, so no fill is made here.
  if (read) FillFileList();
}

bool frmBrowse::WhileNotReady(const std::function<platform::Status()>& action) {
  // The action runs at least once, and again after each Retry, for as long as it answers not
  // ready.
  while (action() == platform::kErrorNotReady) {
    const MessageAnswer answer = services_.messageBoxes.Show(NotReadyText(files_.Letter()), kNotReadyTitle,
                                                             MessageIcon::Stop, MessageButtons::RetryCancel);
    if (answer != MessageAnswer::Retry) {
      // Cancel leaves the drive before false is returned.
      LeaveGoneDrive();
      return false;
    }
  }
  return true;
}

// The volume the window was on is gone, or another has its letter: the drive list is read
// again and the window moves to the drive of the process's current folder.
void frmBrowse::LeaveGoneDrive() {
  FillDriveList(DriveLetterOf(services_.drives.ProcessCurrentFolder()));
  // Drive1_Change runs here whether or not the refill changed the index.
  Drive1_Change();
}

void frmBrowse::Dir1_NotReady(const std::string& folder) {
  // The answer is not used, because after a Cancel the window has already moved.
  WhileNotReady([&] { return Dir1->SetPath(folder); });
}

void frmBrowse::OpenSelectedFile() {
  // Single selection allows at most one row.
  const QModelIndexList selected = PropertiesList->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  const std::string path = rows_->PathOf(selected.front().row());
  // The file is checked first, with Retry/Cancel while its drive is not ready; after Cancel
  // nothing is opened.
  if (!WhileNotReady([&] { return files_.Check(path); })) return;
  // Opens through the shell with the open verb, no parameters, the program's folder and a normal
  // window.
  services_.shell.Execute(static_cast<platform::WindowHandle>(winId()), "open", path, "",
                          services_.files.ProgramFolder(), platform::kSwShowNormal);
}

void frmBrowse::PropertiesList_DblClick() { OpenSelectedFile(); }

void frmBrowse::cmdRemove_Click() { OpenSelectedFile(); }

void frmBrowse::Button1_Click() { close(); }

}  // namespace marvesk::tools::explorer
