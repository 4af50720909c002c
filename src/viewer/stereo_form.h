#pragma once
// TFrmStereo: the one window. Two bevelled panes side by side, each holding an
// image view with one frame; the pointer and a context menu start commands.

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>

#include "graphics/bitmap.h"
#include "viewer/image_view.h"
#include "viewer/panel.h"
#include "viewer/picture_dialogs.h"

class QAction;
class QMenu;

class TFrmStereo : public QWidget {
  Q_OBJECT

 public:
  TFrmStereo();
  ~TFrmStereo() override;

  viewer::TPanel* PnlLeft;
  viewer::TPanel* PnlRight;
  viewer::TImage* ImgLeft;
  viewer::TImage* ImgRight;
  viewer::TPictureDialog* DlgOpen;
  QMenu* PmnMenu;
  QAction* PmnMenuLoad;
  QAction* PmnMenuFlip;
  QAction* PmnMenuSaveLeft;
  QAction* PmnMenuSaveRight;
  viewer::TPictureDialog* DlgSave;

  // Shows the menu with its top-left corner at a screen point, returns when it
  // has closed, and gives the chosen item or nullptr. Tests choose here.
  std::function<QAction*(QMenu& menu, QPoint screenPoint)> PopupMenu;

  // The event handlers, bound to their events in the design.
  void FormCreate(QObject* Sender);
  void FormDestroy(QObject* Sender);
  void FormResize(QObject* Sender);
  void ImgLeftClick(QObject* Sender);
  void ImgLeftMouseDown(QObject* Sender, Qt::MouseButton Button, viewer::TShiftState Shift, int X,
                        int Y);
  void ImgRightClick(QObject* Sender);
  void ImgRightMouseDown(QObject* Sender, Qt::MouseButton Button, viewer::TShiftState Shift, int X,
                         int Y);
  void PmnMenuLoadClick(QObject* Sender);
  void PmnMenuSaveLeftClick(QObject* Sender);
  void PmnMenuSaveRightClick(QObject* Sender);
  void PmnMenuFlipClick(QObject* Sender);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  using Handler = void (TFrmStereo::*)(QObject* Sender);
  using MouseHandler = void (TFrmStereo::*)(QObject* Sender, Qt::MouseButton Button,
                                            viewer::TShiftState Shift, int X, int Y);

  void ReadDesign();
  void SetUpPane(viewer::TPanel*& panel, viewer::TImage*& view, const QRect& bounds,
                 Handler onClick, MouseHandler onMouseDown);
  QAction* AddMenuItem(const char* caption, Handler onClick);
  void CreateWindowHidden();
  void ClientResized();
  void AlignPanels();
  void SetLeftPaneWidth(int width);
  QRect OuterRect() const;
  void CentreOnScreen();
  void CentreWhenFramed();
  QPoint MenuPoint(const viewer::TImage& view, const viewer::TPanel& panel, int x, int y) const;
  void PopupContextMenu(QPoint screenPoint);
  void RunMenuItem(QAction* item);
  void SaveFrame(const viewer::TImage& view);

  void LoadAnaglyph();
  void FlipFrames();

  graphics::TBitmap* BmpSwap = nullptr;

  std::map<QAction*, Handler> menuHandlers_;
  QSize laidOutSize_;
  bool centred_ = false;
  // How long to wait for the window manager's frame after the first show.
  static constexpr int kFrameTickMs = 20;
  static constexpr int kFrameTicks = 100;
  QTimer frameWatch_;
  int frameTicks_ = 0;
  QPoint framedClientAt_;
  QMargins lastMargins_;
};

// The application's one window, set as soon as its construction begins.
extern TFrmStereo* FrmStereo;
