// The main window: four numbered steps that choose the source folder, take
// the line and character ranges and the save prefix, and start the run.
//
// The window is a face on the WindowModel (window_model.h), which decides:
// it draws the controls of the layout table (window_layout.h), passes the
// user's events to the model and shows what the model gives back. It lists
// the folder it opens on, and again each folder chosen with "定位文件夹..."
// (the dialog opens in the folder shown) or dropped onto the window. "执行"
// runs the batch on the model's worker thread: while the run lasts the
// window's controls are disabled, its progress shows after a delay (取消
// stops the run after the file in progress), and progress and the end
// arrive through queued signals. Then the done label shows "处理完毕";
// files that could not be processed, a refused run, a stopped run and a
// folder that cannot be read are reported in a message box, in plain text.
// Closing the window during a run asks whether to stop it and close.
//
// For screen readers each control has a name of its own, descriptions are
// plain text, and the done label is a status bar whose change is announced.
// Enter and the keypad's Enter press a focused button; no button is a
// default button.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "folder_picker.h"
#include "window_model.h"

class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;

namespace quorvel {

// Asks the user for a folder, starting in `startFolder` (when not empty);
// returns the empty text when none was chosen.
using FolderPicker = std::function<QString(QWidget* owner, const QString& prompt, const QString& startFolder)>;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Opens on the folder that holds the program.
  explicit MainWindow(FolderPicker picker = PickFolder, QWidget* parent = nullptr);
  // Opens on `folder`, the file system's bytes; a folder that cannot be
  // read is reported once the window shows.
  explicit MainWindow(const std::string& folder, FolderPicker picker = PickFolder, QWidget* parent = nullptr);
  // A run still going on is stopped and waited for.
  ~MainWindow() override;

  const SourceList& sourceList() const { return model_->Sources(); }
  RunState runState() const { return model_->State(); }

  // How long a run works before its progress dialog shows (kProgressDelay).
  void setProgressDelay(int milliseconds) { progressDelay_ = milliseconds; }

 signals:
  // From the model's worker thread, queued to the window's.
  void progressWaiting();
  void runEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // During a run, asks whether to stop it and close the window afterwards.
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  void describeControls();
  void setFocusOrder();
  // The control of the layout table's row `name`.
  QWidget* control(std::string_view name) const;
  void wireSignals();

  void locateFolder();
  void execute();
  void showProgress();
  void finishRun();
  void askToStopAndClose();
  // Lists `folder` (bytes) and shows it and its count.
  void listFolder(const std::string& folder);
  void showOutputFolder(const QString& prefix);
  void setInputEnabled(bool enabled);
  // Shows `report` in a window-modal message box, once the window shows.
  void report(const Report& report);
  void showPendingReports();

  // The controls the window works with; the frames and captions are its children too.
  QWidget* steps_[4];
  QPlainTextEdit* folderBox_;
  QLabel* fileCountLabel_;
  QPushButton* chooseFolderButton_;
  QPushButton* runButton_;
  QLabel* doneLabel_;
  QLineEdit* startLineBox_;
  QLineEdit* endLineBox_;
  QLineEdit* startColumnBox_;
  QLineEdit* lengthBox_;
  QLineEdit* prefixBox_;

  FolderPicker picker_;
  std::unique_ptr<WindowModel> model_;
  int progressDelay_ = int(kProgressDelay.count());
  QPointer<QProgressDialog> progress_;   // while a run lasts
  QPointer<QMessageBox> closeQuestion_;  // while the question of closeEvent is open
  QPointer<QWidget> focusBeforeRun_;
  std::vector<QPointer<QMessageBox>> pendingReports_;  // made before the window showed
};

}  // namespace quorvel
