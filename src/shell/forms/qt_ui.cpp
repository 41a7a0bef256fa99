/*
 * Carries out the operator services (progress, log, message boxes, page changes, dialogs) on the
 * Qt windows attached to it. The windows are held through QPointer, which turns null when a window
 * is deleted, so the methods test the pointer and skip a missing window. A long operation calls
 * ProgressOpen, then ProgressPosition repeatedly, then ProgressClose; the first two go through
 * KeepAlive, which keeps the windows painted while the thread is busy. MessageBox and AskYesNo
 * hide the progress window first and take their parent from BoxOwner.
 */
#include "shell/forms/qt_ui.h"

#include <QApplication>
#include <QColor>
#include <QDesktopServices>
#include <QUrl>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "shell/file_format.h"
#include "shell/forms/auto_pro.h"
#include "shell/forms/buffer_page.h"
#include "shell/forms/change_usb.h"
#include "shell/forms/config_page.h"
#include "shell/forms/disp_run.h"
#include "shell/forms/disp_timer.h"
#include "shell/forms/file_format_dlg.h"
#include "shell/forms/placement_view.h"
#include "shell/forms/qt_text.h"
#include "shell/forms/show_bad_pin.h"
#include "shell/forms/wait_form.h"
#include "shell/pictures.h"
#include "shell/startup.h"

namespace {

// Red sits in the lowest byte, green in the next, blue in the third; higher bits are ignored. So
// 0x0000FF is pure red, and 0xFF8000 gives red 0, green 128, blue 255.
QColor FromBgr(uint32_t colour) {
  return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

// Boxes carry the program's name: the main window's caption names the file
// last loaded, which is not what a box is about.
QString BoxTitle() { return Q(kMainCaption); }
}  // namespace

QtUi::QtUi() = default;

QtUi::QtUi(QWidget* mainWindow, QTextEdit* log, QTabWidget* pages, TDispRun1* progress)
    : main_(mainWindow), log_(log), pages_(pages), progress_(progress) {}

// Defined here and not in the header because the unique_ptr to TWaitForm needs the complete type
// to delete it, and the header only declares the class.
QtUi::~QtUi() = default;

void QtUi::AttachMainWindow(QWidget* mainWindow, QTextEdit* log, QTabWidget* pages) {
  main_ = mainWindow;
  log_ = log;
  pages_ = pages;
}

void QtUi::AttachPackageLabel(QLabel* package) { package_ = package; }

void QtUi::AttachProgressWindow(TDispRun1* progress) { progress_ = progress; }

void QtUi::AttachBadPinDialog(TShowBadPin* dialog) { badPins_ = dialog; }

void QtUi::AttachWaitBox(TDispTimer1* box) { waitBox_ = box; }

void QtUi::AttachDriverDialog(TChangeUsb1* dialog) { driver_ = dialog; }

void QtUi::AttachFileFormatDialog(TFileFormatDlg* dialog) { fileFormat_ = dialog; }

void QtUi::AttachAutoProWindow(TAutoPro1* window) { autoPro_ = window; }

bool QtUi::ProgressExists() { return !progress_.isNull(); }

void QtUi::ProgressCaption(const std::string& caption) {
  if (progress_) progress_->setWindowTitle(Q(caption));
}

void QtUi::KeepAlive() {
  // The timer is invalid until its first start, so the first call always goes through. Later calls
  // return at once until 50 ms have passed, which keeps frequent position updates from slowing the
  // operation.
  if (keptAlive_.isValid() && !keptAlive_.hasExpired(kKeepAliveMs)) return;
  if (progress_ && progress_->isVisible()) progress_->repaint();
  // Clicks and keys stay queued, so the operator cannot start a second operation from inside the
  // running one.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Started after the events are handled, so the pause counts from the end of that work and not
  // from its beginning.
  keptAlive_.start();
}

void QtUi::ProgressOpen(int32_t maximum) {
  if (!progress_) return;
  progress_->PlaceBesideOwner();
  // A maximum of 0 makes both ends of the range equal to 0, which Qt shows as a busy indicator
  // without a percentage.
  progress_->ProgressBar1->setRange(0, maximum);
  progress_->ProgressBar1->setValue(0);
  progress_->show();
  KeepAlive();
}

void QtUi::ProgressPosition(int32_t position) {
  if (!progress_) return;
  progress_->PlaceBesideOwner();
  progress_->ProgressBar1->setValue(position);
  KeepAlive();
}

void QtUi::ProgressClose() {
  if (progress_) progress_->hide();
}

void QtUi::LogAppend(const std::string& line, uint32_t colour) {
  if (!log_) return;
  // A cursor of its own writes the line, so text the operator has selected in the log stays
  // selected.
  QTextCursor cursor(log_->document());
  cursor.movePosition(QTextCursor::End);
  QTextCharFormat format;
  format.setForeground(FromBgr(colour));
  // The new block comes before the text and is left out for an empty log; so there is no blank
  // line at the top or at the end.
  if (!log_->document()->isEmpty()) cursor.insertBlock();
  cursor.insertText(Q(line), format);
  log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

void QtUi::LogClear() {
  if (log_) log_->clear();
}

void QtUi::TypeNameText(const std::string& name) {
  if (!main_) return;
  if (auto* label = main_->findChild<QLabel*>("TypeName")) label->setText(Q(name));
}

void QtUi::StatusText(const std::string& text) {
  if (!main_) return;
  if (auto* status = main_->findChild<QStatusBar*>()) status->showMessage(Q(text));
}

// A window manager keeps a box above the window that owns it, not above the
// owner's other dialogs: owned by the main window, a box raised from a dialog
// can open behind that dialog, and the program looks frozen.
QWidget* QtUi::BoxOwner() const {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal->isVisible()) return modal;
  QWidget* active = QApplication::activeWindow();
  if (active && active->isVisible() && main_) {
    // Climbs from the active window through its parents and accepts it if the main window is among
    // them. An active window outside that chain is passed over.
    for (QWidget* w = active; w; w = w->parentWidget())
      if (w == main_) return active;  // a window of ours, as the search tool
  }
  return main_;
}

void QtUi::MessageBox(const std::string& text) {
  // The progress window stays on top of everything: it would hide the box that
  // says why the operation stopped.
  ProgressClose();
  QMessageBox::warning(BoxOwner(), BoxTitle(), Q(text));
}

bool QtUi::AskYesNo(const std::string& text) {
  ProgressClose();
  // Cancel is the default button and also what Escape or closing the box gives, so nothing but a
  // deliberate Yes returns true.
  return QMessageBox::question(BoxOwner(), BoxTitle(), Q(text), QMessageBox::Yes | QMessageBox::Cancel,
                               QMessageBox::Cancel) == QMessageBox::Yes;
}

void QtUi::MessageBeep(unsigned) { QApplication::beep(); }

void QtUi::Tone(int, int) { QApplication::beep(); }

void QtUi::ShowMainTab(int page) {
  // Callers count pages from 1 and Qt from 0: page 3 selects index 2. A number outside 1 to
  // count() changes nothing.
  if (pages_ && page >= 1 && page <= pages_->count()) pages_->setCurrentIndex(page - 1);
}

void QtUi::MainCaption(const std::string& text) {
  if (main_) main_->setWindowTitle(Q(text));
}

void QtUi::ShowFileFormatDialog() {
  if (fileFormat_) {
    fileFormat_->Execute();
  } else {
    suiButton2Click();
  }
}

void QtUi::AttachChipPages(TConfigPage* config, TPlacementView* placement, std::function<void()> mainWindowPart) {
  config_ = config;
  placement_ = placement;
  mainWindowPart_ = std::move(mainWindowPart);
}

void QtUi::ShowChipWindow() {
  if (config_) config_->ShowChipWindow();
  if (mainWindowPart_) mainWindowPart_();
}

void QtUi::ShowPlacement() {
  if (placement_) placement_->ShowPlacement();
  // Index 2 is the third tab, hence the test for at least three pages. An empty caption keeps the
  // title the tab already has.
  if (pages_ && pages_->count() >= 3 && !Placement.tabCaption.empty())
    pages_->setTabText(2, Q(Placement.tabCaption));
}

void QtUi::RefreshViews() {
  if (!main_) return;
  if (auto* page = main_->findChild<TBufferPage*>()) page->RefreshViews();
}

void QtUi::BufferViewChanged() {
  if (!main_) return;
  if (auto* page = main_->findChild<TBufferPage*>()) page->ShowState();
}

void QtUi::ShowPackage(const std::string& caption) {
  if (package_) package_->setText(Q(caption));
}

int QtUi::BadPinDialog(const std::vector<int32_t>& pins) {
  if (!badPins_) return kBadPinCancel;
  // The pins are filled in before exec, which blocks until the dialog closes. The answer is then
  // read from the dialog's result field, not from the value exec returns.
  badPins_->ShowBadPins(pins);
  badPins_->exec();
  return badPins_->result;
}

void QtUi::WaitBoxShow() {
  if (waitBox_) waitBox_->ShowWaitBox();
}

void QtUi::WaitBoxHide() {
  if (waitBox_) waitBox_->hide();
}

void QtUi::SplashShow() {
  // Created at the first show and reused by later ones until SplashClose destroys it; after that
  // Splash() returns null.
  if (!splash_) splash_ = std::make_unique<TWaitForm>();
  splash_->ShowAtOnce();
}

void QtUi::SplashClose() { splash_.reset(); }

void QtUi::DriverDialog() {
  if (driver_) driver_->exec();
}

void QtUi::CloseMainWindow() {
  if (!main_) return;
  // Start-up is still running: the close takes effect in the message loop.
  QPointer<QWidget> window = main_;
  // The window is also the timer's context object, so the call is dropped if the window is
  // destroyed before the event loop gets to it.
  QTimer::singleShot(0, window, [window] {
    if (window) window->close();
  });
}

int QtUi::AutoProgramWait(int32_t gnd, uint64_t reserved, uint64_t mask) {
  return autoPro_ ? autoPro_->Wait(gnd, reserved, mask) : 0;
}

void QtUi::AutoProgramCaption(const std::string& text) {
  if (autoPro_) autoPro_->setWindowTitle(Q(text));
}

bool QtUi::OpenDocument(const std::string& path) {
  // fromLocalFile treats the text as a path, so a character such as # in a file name is not read
  // as part of a URL. The result tells whether the desktop took the request.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
}
