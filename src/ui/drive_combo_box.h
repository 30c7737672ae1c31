#pragma once
// A drive list that reads the machine's drives again each time it drops down, so that a volume
// mounted since is there to pick, while the entry already picked stays as it was picked (with
// the volume it named then, even when that volume has gone). Reading it again tells no one.

#include <QComboBox>
#include <vector>

#include "platform/drives.h"

namespace marvesk::ui {

class DriveComboBox final : public QComboBox {
  Q_OBJECT

 public:
  DriveComboBox(platform::Drives& drives, QWidget* parent);

  // Reads the drives, at the entry of the letter (the first entry when no entry has it).
  void Fill(char select);
  // The entry picked, as it was listed; nullptr when the list is empty.
  const platform::DriveEntry* Current() const;

  void showPopup() override;

 private:
  void ReadAgain();

  platform::Drives& drives_;
  std::vector<platform::DriveEntry> entries_;  // one per item, in the items' order
};

}  // namespace marvesk::ui
