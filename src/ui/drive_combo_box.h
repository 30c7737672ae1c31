#pragma once
// A drive list that reads the machine's drives again each time it drops down: it then lists
// each mounted volume once, under its letter, whatever was picked before. The entry picked stays
// the pick, with the volume it named then; when that volume has gone, the pick is no longer in
// the list and shows dimmed until another is picked, and every action on it finds its drive not
// ready. Reading it again tells no one.

#include <QComboBox>
#include <optional>
#include <vector>

#include "platform/drives.h"

namespace marvesk::ui {

class DriveComboBox final : public QComboBox {
  Q_OBJECT

 public:
  DriveComboBox(platform::Drives& drives, QWidget* parent);

  // Reads the drives, at the entry of the letter (the first entry when no entry has it).
  void Fill(char select);
  // The entry picked, as it was listed (even when its volume has gone since); nullptr when the
  // list is empty.
  const platform::DriveEntry* Current() const;

  void showPopup() override;

 private:
  void ReadAgain();
  void Show(std::vector<platform::DriveEntry> entries);

  platform::Drives& drives_;
  std::vector<platform::DriveEntry> entries_;  // one per item, in the items' order
  std::optional<platform::DriveEntry> gone_;   // the pick, while its volume is no longer listed
};

}  // namespace marvesk::ui
