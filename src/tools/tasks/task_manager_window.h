#pragma once
// frmTask, the Task Manager: the machine's processes with their identifiers and program paths,
// and End Task for the selected one. The list is a snapshot taken at every opening, on Refresh
// and after End Task.

#include <QDialog>
#include <cstdint>

#include "ui/services.h"

class QPushButton;
class QTreeView;

namespace marvesk::tools::tasks {

class ProcessListModel;

class frmTask final : public QDialog {
  Q_OBJECT

 public:
  explicit frmTask(const ui::Services& services, QWidget* owner = nullptr);

  // The full path of the process's program, or empty when it cannot be had or is not shown.
  QString PathByPID(std::int32_t processId);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Form_Load();
  void LoadProcesses();
  void Button1_Click();
  void Button2_Click();
  void Button3_Click();

  ui::Services services_;
  ProcessListModel* rows_ = nullptr;

  QTreeView* ListView1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
};

}  // namespace marvesk::tools::tasks
