// tessel-screenshot: pictures of the real main window and Merge Options
// dialog over a working folder, for the documentation and for checking the
// look by eye.
//
//   tessel-screenshot --make-sample DIR   writes a small working folder
//   tessel-screenshot OUTDIR              run in a working folder (as tessel
//                                         is): writes main-window.png,
//                                         merge-options.png, screen.png,
//                                         progress.png and stop-question.png
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/application.h"
#include "app/dialogs/merge_dialog.h"
#include "app/gui/gui_operator.h"
#include "app/gui/gui_resources.h"
#include "app/gui/main_window.h"
#include "app/gui/progress_window.h"
#include "app/screenshot/sample_folder.h"
#include "platform/util/paths.h"

namespace tessel {
namespace {

// Shows the dialog the run asks for, takes the pictures and cancels; every
// message goes to stderr instead of a box.
class ScreenshotOperator final : public GuiOperator {
 public:
  explicit ScreenshotOperator(QString outDir) : outDir_(std::move(outDir)) {}

  bool ChooseTasks(TaskFlags& flags, const std::string& fromPractice, const std::string& intoPractice) override {
    MergeDialog dialog(owner(), flags, QString::fromStdString(fromPractice), QString::fromStdString(intoPractice));
    dialog.show();
    Settle();
    ok_ = Save(owner()->grab(), "main-window.png") && Save(dialog.grab(), "merge-options.png");
    if (QScreen* screen = QGuiApplication::primaryScreen()) ok_ = Save(screen->grabWindow(0), "screen.png") && ok_;
    dialog.reject();
    ok_ = StopQuestion() && ok_;
    return false;
  }
  bool Ask(const std::string& question) override {
    std::fprintf(stderr, "%s\n", question.c_str());
    return false;
  }
  void Tell(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
  void Fail(const std::string& message, const std::string& /*caption*/, const std::string& detail) override {
    std::fprintf(stderr, "%s\n", message.c_str());
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  }
  void OfferReport(const std::string& path) override { std::fprintf(stderr, "run report %s\n", path.c_str()); }
  bool ok() const { return ok_; }

 private:
  // The progress window of a merge under way, and the question Cancel asks
  // (answered No).
  bool StopQuestion() {
    ProgressWindow progress(owner());
    progress.SetTitle("Merging Data...Please wait...");
    progress.SetItems("accounts");
    progress.SetTotal(821);
    progress.SetCounter(412);
    Settle();
    bool saved = Save(progress.grab(), "progress.png");
    QTimer::singleShot(500, &progress, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        saved = Save(box->grab(), "stop-question.png") && saved;
        box->button(QMessageBox::No)->click();
      } else {
        saved = false;
      }
    });
    progress.CancelButton()->click();
    progress.Close();
    return saved;
  }

  static void Settle() {
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
  }
  bool Save(const QPixmap& picture, const char* name) const {
    const QString path = QDir(outDir_).filePath(QString::fromLatin1(name));
    const bool saved = picture.save(path, "PNG");
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return saved;
  }

  QString outDir_;
  bool ok_ = false;
};

int Run(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--make-sample") == 0) {
    std::string error;
    if (WriteSampleFolder(argv[2], &error)) return 0;
    std::fprintf(stderr, "tessel-screenshot: %s\n", error.c_str());
    return 1;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: tessel-screenshot --make-sample DIR | tessel-screenshot OUTDIR\n");
    return 2;
  }
  QApplication qapp(argc, argv);
  InitGuiResources();
  const QString outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(outDir);

  ScreenshotOperator op(outDir);
  Application app(DbDirectory(), WorkingDirectory());
  if (!app.StartCheck(op)) return 1;
  MainWindow window(app, op);
  window.show();
  QApplication::exec();
  return op.ok() ? 0 : 1;
}

}  // namespace
}  // namespace tessel

int main(int argc, char** argv) { return tessel::Run(argc, argv); }
