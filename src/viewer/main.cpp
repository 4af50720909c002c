// The program entry: the application object, the one window, the message
// loop. The command line is ignored.

#include <QApplication>

#include "viewer/application.h"
#include "viewer/stereo_form.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  viewer::SetUpApplication();
  TFrmStereo form;
  form.show();
  application.exec();
  return 0;
}
