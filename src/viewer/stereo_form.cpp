#include "viewer/stereo_form.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>
#include <string>
#include <utility>

#include "graphics/exceptions.h"
#include "stereo/commands.h"
#include "viewer/error_box.h"

TFrmStereo* FrmStereo = nullptr;

namespace {

// The stored outer size 464 x 254 less a 4-pixel frame and a 19-pixel caption.
// Qt sizes the client area, and the frame belongs to the window manager.
constexpr QSize kClientSize(456, 227);

std::string LocalPath(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

}  // namespace

TFrmStereo::TFrmStereo() : QWidget(nullptr) {
  FrmStereo = this;
  ReadDesign();
  viewer::CallHandler([this] { FormCreate(this); });
  CreateWindowHidden();
}

TFrmStereo::~TFrmStereo() {
  hide();
  // BmpSwap goes while every component still exists; QWidget frees them after.
  viewer::CallHandler([this] { FormDestroy(this); });
  if (FrmStereo == this) FrmStereo = nullptr;
}

void TFrmStereo::ReadDesign() {
  setWindowTitle(QStringLiteral("View Anaglyph as Parallel View or Cross Eye Picture"));
  PopupMenu = [](QMenu& menu, QPoint screenPoint) { return menu.exec(screenPoint); };

  SetUpPane(PnlLeft, ImgLeft, {0, 0, 233, 227}, &TFrmStereo::ImgLeftClick,
            &TFrmStereo::ImgLeftMouseDown);
  SetUpPane(PnlRight, ImgRight, {233, 0, 223, 227}, &TFrmStereo::ImgRightClick,
            &TFrmStereo::ImgRightMouseDown);

  DlgOpen = new viewer::TPictureDialog(viewer::TPictureDialog::Kind::Open, this);
  PmnMenu = new QMenu(this);
  PmnMenuLoad = AddMenuItem("Load Anaglyph", &TFrmStereo::PmnMenuLoadClick);
  PmnMenuSaveLeft = AddMenuItem("Save Left Frame", &TFrmStereo::PmnMenuSaveLeftClick);
  PmnMenuSaveRight = AddMenuItem("Save Right Frame", &TFrmStereo::PmnMenuSaveRightClick);
  PmnMenuFlip = AddMenuItem("Flip Frames", &TFrmStereo::PmnMenuFlipClick);
  DlgSave = new viewer::TPictureDialog(viewer::TPictureDialog::Kind::Save, this);
}

void TFrmStereo::SetUpPane(viewer::TPanel*& panel, viewer::TImage*& view, const QRect& bounds,
                           Handler onClick, MouseHandler onMouseDown) {
  panel = new viewer::TPanel(this);
  view = new viewer::TImage(panel);
  panel->SetBounds(bounds);
  view->OnClick = [this, onClick](QObject* sender) { (this->*onClick)(sender); };
  view->OnMouseDown = [this, onMouseDown](QObject* sender, Qt::MouseButton button,
                                          viewer::TShiftState shift, int x, int y) {
    (this->*onMouseDown)(sender, button, shift, x, y);
  };
}

QAction* TFrmStereo::AddMenuItem(const char* caption, Handler onClick) {
  QAction* item = PmnMenu->addAction(QString::fromUtf8(caption));
  menuHandlers_[item] = onClick;
  return item;
}

void TFrmStereo::CreateWindowHidden() {
  frameWatch_.setInterval(kFrameTickMs);
  connect(&frameWatch_, &QTimer::timeout, this, &TFrmStereo::CentreWhenFramed);
  resize(kClientSize);
  // The first size notification comes now, not at the first show, so the
  // panes are equal before the window is ever seen.
  ClientResized();
}

void TFrmStereo::resizeEvent(QResizeEvent*) { ClientResized(); }

void TFrmStereo::ClientResized() {
  // Qt repeats the pending first size at the first show; only a change counts.
  // A minimised window keeps its size, so minimising changes nothing either.
  if (size() == laidOutSize_) return;
  laidOutSize_ = size();
  AlignPanels();
  viewer::CallHandler([this] { FormResize(this); });
}

// PnlLeft keeps its width at the left edge and PnlRight takes the rest. A
// client no wider than PnlLeft narrows PnlLeft to it, so that FormResize then
// halves the client width itself and the right pane never drops out of sight.
void TFrmStereo::AlignPanels() {
  const int leftWidth = std::min(PnlLeft->width(), width());
  PnlLeft->SetBounds({0, 0, leftWidth, height()});
  PnlRight->SetBounds({leftWidth, 0, width() - leftWidth, height()});
}

void TFrmStereo::SetLeftPaneWidth(int width) {
  PnlLeft->resize(width, PnlLeft->height());
  AlignPanels();
}

void TFrmStereo::showEvent(QShowEvent* event) {
  // Qt sends this before the window is mapped, so the move is never seen.
  if (centred_ || event->spontaneous()) return;
  centred_ = true;
  CentreOnScreen();
  // Under X11 the window manager adds its frame only after the window is
  // mapped, and Qt tells of it by no event: until then the outer rectangle
  // is the client's. Qt is asked again for a while instead.
  if (OuterRect() != geometry()) return;
  frameTicks_ = 0;
  lastMargins_ = {};
  frameWatch_.start();
}

// Centres once more by the outer rectangle when the frame is known and has
// read the same twice running. The window manager may place the window by
// rules of its own before it frames it; a move once the frame is there is the
// user's and leaves the window where it is, as does a platform without frames.
void TFrmStereo::CentreWhenFramed() {
  const QMargins margins = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  const bool moved = !lastMargins_.isNull() && geometry().topLeft() != framedClientAt_;
  if (moved || ++frameTicks_ > kFrameTicks) {
    frameWatch_.stop();
    return;
  }
  const bool settled = !margins.isNull() && margins == lastMargins_;
  lastMargins_ = margins;
  framedClientAt_ = geometry().topLeft();
  if (!settled) return;
  frameWatch_.stop();
  CentreOnScreen();
}

// The outer rectangle, frame and caption included, as the window reports it
// now. QWidget's own frameGeometry() keeps the frame it read first, which
// under X11 can be the window manager's frame while still 1 x 1 pixel.
QRect TFrmStereo::OuterRect() const {
  const QWindow* window = windowHandle();
  return window != nullptr ? geometry().marginsAdded(window->frameMargins()) : frameGeometry();
}

// By the outer rectangle; where the platform reports no frame yet, that is
// the client rectangle. The client is placed, so that no stale frame of
// QWidget's enters the sum.
void TFrmStereo::CentreOnScreen() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect outer = OuterRect();
  const QPoint outerAt(screen.left() + std::max(0, (screen.width() - outer.width()) / 2),
                       screen.top() + std::max(0, (screen.height() - outer.height()) / 2));
  setGeometry(QRect(outerAt + (geometry().topLeft() - outer.topLeft()), size()));
}

// The window's outer corner, frame and caption included, is added where the
// client's origin would put the menu under the pointer: the menu opens up and
// to the left of it by the frame, with the pointer over its top-left corner.
// That offset is the window's behaviour since its first design, not a slip.
QPoint TFrmStereo::MenuPoint(const viewer::TImage& view, const viewer::TPanel& panel, int x,
                             int y) const {
  return QPoint(x, y) + view.pos() + panel.pos() + OuterRect().topLeft();
}

void TFrmStereo::PopupContextMenu(QPoint screenPoint) {
  QAction* chosen = PopupMenu(*PmnMenu, screenPoint);
  if (chosen == nullptr) return;
  // The item's command runs from the event loop, once the mouse handler that
  // opened the menu has returned.
  QMetaObject::invokeMethod(
      this, [this, chosen] { RunMenuItem(chosen); }, Qt::QueuedConnection);
}

void TFrmStereo::RunMenuItem(QAction* item) {
  const auto binding = menuHandlers_.find(item);
  if (binding == menuHandlers_.end()) return;
  viewer::CallHandler([&] { (this->*binding->second)(item); });
}

void TFrmStereo::SaveFrame(const viewer::TImage& view) {
  if (DlgSave->Execute()) stereo::SaveFrame(view.Picture, LocalPath(DlgSave->FileName()));
}

void TFrmStereo::LoadAnaglyph() {
  if (!DlgOpen->Execute()) return;
  stereo::SplitAnaglyph(ImgLeft->Picture, ImgRight->Picture, LocalPath(DlgOpen->FileName()));
}

void TFrmStereo::FlipFrames() {
  // FormCreate may have failed for want of memory; its error was reported
  // then, and every flip without the buffer reports the same.
  if (BmpSwap == nullptr) throw graphics::EOutOfMemory();
  stereo::ExchangeFrames(ImgLeft->Picture, ImgRight->Picture, *BmpSwap);
}

// --- event handlers: each only forwards -------------------------------------

void TFrmStereo::FormCreate(QObject*) { BmpSwap = new graphics::TBitmap; }

void TFrmStereo::FormDestroy(QObject*) { delete std::exchange(BmpSwap, nullptr); }

void TFrmStereo::FormResize(QObject*) {
  SetLeftPaneWidth((PnlLeft->width() + PnlRight->width()) / 2);
}

void TFrmStereo::ImgLeftClick(QObject*) { LoadAnaglyph(); }

void TFrmStereo::ImgLeftMouseDown(QObject*, Qt::MouseButton Button, viewer::TShiftState, int X,
                                  int Y) {
  if (Button == Qt::RightButton) PopupContextMenu(MenuPoint(*ImgLeft, *PnlLeft, X, Y));
}

void TFrmStereo::ImgRightClick(QObject*) { FlipFrames(); }

void TFrmStereo::ImgRightMouseDown(QObject*, Qt::MouseButton Button, viewer::TShiftState, int X,
                                   int Y) {
  if (Button == Qt::RightButton) PopupContextMenu(MenuPoint(*ImgRight, *PnlRight, X, Y));
}

void TFrmStereo::PmnMenuLoadClick(QObject*) { LoadAnaglyph(); }

void TFrmStereo::PmnMenuSaveLeftClick(QObject*) { SaveFrame(*ImgLeft); }

void TFrmStereo::PmnMenuSaveRightClick(QObject*) { SaveFrame(*ImgRight); }

void TFrmStereo::PmnMenuFlipClick(QObject*) { FlipFrames(); }
