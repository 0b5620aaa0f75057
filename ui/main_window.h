// The main window: four numbered steps that choose the source folder, take
// the line and character ranges and the save prefix, and start the run.
//
// The window holds the SourceList of the chosen folder. It lists the folder
// it opens on, and again each folder chosen with "定位文件夹..." (the dialog
// opens in the folder shown) or dropped onto the window. "执行" runs the
// batch with the boxes' texts as they are and then shows "处理完毕"; files
// that could not be processed, a refused run and a folder that cannot be
// read are reported in a message box, in plain text. The prefix box's tool
// tip, and the done label's after a run, name the folder outputs go to.
//
// A run shows its progress after a delay; 取消 stops it after the file in
// progress, and closing the window during a run asks whether to stop it and
// close. The window takes no other input while a run lasts.
//
// The four range boxes take typed digits and Backspace only (Ctrl+H types
// Backspace too), the end line and length boxes the asterisk too. Text that
// arrives by other means, such as a paste from the context menu, is not
// filtered. No box has a length limit.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "folder_picker.h"
#include "source_list.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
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
  // Opens on `folder`; a folder that cannot be read is reported.
  explicit MainWindow(const QString& folder, FolderPicker picker = PickFolder, QWidget* parent = nullptr);

  const SourceList& sourceList() const { return list_; }

  // How long a run works before its progress dialog shows (500 ms). The
  // dialog's 取消 stops the run after the file in progress.
  void setProgressDelay(int milliseconds) { progressDelay_ = milliseconds; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // During a run, asks whether to stop it and close the window afterwards.
  void closeEvent(QCloseEvent* event) override;

 private:
  void createControls();
  void setFocusOrder();
  void wireSignals();

  void locateFolder();
  void execute();
  // Lists `folder` into the SourceList and shows it and its count; a folder
  // that cannot be read is reported.
  void listFolder(const QString& folder);
  // Names the folder that outputs of `prefix` go to in the prefix box's tool tip.
  void showOutputFolder(const QString& prefix);
  // Shows `text`, the `lines` under it and `footer` in a window-modal message box.
  void report(const QString& text, const QStringList& lines = {}, const QString& footer = {});

  // The controls the window works with; the frames and captions are its children too.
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
  SourceList list_;
  int progressDelay_ = 500;
  bool running_ = false;
  bool stopAsked_ = false;      // the run is to stop after the file in progress
  bool askingToStop_ = false;   // the question of closeEvent is open
  bool closeAfterRun_ = false;  // the window closes when the run has stopped
};

}  // namespace quorvel
