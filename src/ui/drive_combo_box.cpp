#include "ui/drive_combo_box.h"

#include <QSignalBlocker>

namespace marvesk::ui {
namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

DriveComboBox::DriveComboBox(platform::Drives& drives, QWidget* parent) : QComboBox(parent), drives_(drives) {
  // A pick from the list ends the gone one.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index < 0) return;
    gone_.reset();
    setPlaceholderText({});
  });
}

void DriveComboBox::Show(std::vector<platform::DriveEntry> entries) {
  const QSignalBlocker quiet(this);
  clear();
  gone_.reset();
  setPlaceholderText({});
  entries_ = std::move(entries);
  for (const auto& entry : entries_) addItem(Q(entry.text));
}

void DriveComboBox::Fill(char select) {
  Show(drives_.List());
  int current = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].letter == select) {
      current = static_cast<int>(i);
      break;
    }
  }
  const QSignalBlocker quiet(this);
  setCurrentIndex(entries_.empty() ? -1 : current);
}

const platform::DriveEntry* DriveComboBox::Current() const {
  const int index = currentIndex();
  if (index >= 0 && static_cast<std::size_t>(index) < entries_.size()) return &entries_[static_cast<std::size_t>(index)];
  return gone_ ? &*gone_ : nullptr;
}

void DriveComboBox::ReadAgain() {
  const platform::DriveEntry* current = Current();
  if (current == nullptr) return Fill(0);
  const platform::DriveEntry picked = *current;
  Show(drives_.List());
  const QSignalBlocker quiet(this);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].letter == picked.letter && entries_[i].identity == picked.identity) {
      setCurrentIndex(static_cast<int>(i));
      return;
    }
  }
  // The picked volume has gone: whatever stands under its letter now is another choice.
  setCurrentIndex(-1);
  gone_ = picked;
  setPlaceholderText(Q(picked.text));
}

void DriveComboBox::showPopup() {
  ReadAgain();
  QComboBox::showPopup();
}

}  // namespace marvesk::ui
