#include "ui/drive_combo_box.h"

#include <QSignalBlocker>
#include <algorithm>

namespace marvesk::ui {

DriveComboBox::DriveComboBox(platform::Drives& drives, QWidget* parent) : QComboBox(parent), drives_(drives) {}

void DriveComboBox::Fill(char select) {
  const QSignalBlocker quiet(this);
  clear();
  entries_ = drives_.List();
  int current = 0;
  for (const auto& entry : entries_) {
    addItem(QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
    if (entry.letter == select) current = count() - 1;
  }
  setCurrentIndex(entries_.empty() ? -1 : current);
}

const platform::DriveEntry* DriveComboBox::Current() const {
  const int index = currentIndex();
  return index >= 0 && static_cast<std::size_t>(index) < entries_.size() ? &entries_[static_cast<std::size_t>(index)]
                                                                          : nullptr;
}

void DriveComboBox::ReadAgain() {
  const platform::DriveEntry* picked = Current();
  if (picked == nullptr) return Fill(0);
  const platform::DriveEntry kept = *picked;
  auto entries = drives_.List();
  const auto same = [&](const platform::DriveEntry& entry) {
    return entry.letter == kept.letter && entry.identity == kept.identity;
  };
  // The picked entry keeps its place among the letters, whatever stands under its letter now.
  if (std::none_of(entries.begin(), entries.end(), same)) {
    std::erase_if(entries, [&](const platform::DriveEntry& entry) { return entry.letter == kept.letter; });
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&](const platform::DriveEntry& entry) { return entry.letter > kept.letter; });
    entries.insert(at, kept);
  }
  const QSignalBlocker quiet(this);
  clear();
  entries_ = std::move(entries);
  for (const auto& entry : entries_) {
    addItem(QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size())));
    if (same(entry)) setCurrentIndex(count() - 1);
  }
}

void DriveComboBox::showPopup() {
  ReadAgain();
  QComboBox::showPopup();
}

}  // namespace marvesk::ui
