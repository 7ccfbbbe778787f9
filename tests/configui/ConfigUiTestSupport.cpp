#include "ConfigUiTestSupport.h"

#include <QApplication>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qx::test {

QApplication& App() {
    static int argc = 1;
    static char name[] = "configui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the input devices that the test key and mouse events
    // create cannot be torn down after the toolkit's own statics are gone.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

BoxWatcher::BoxWatcher() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Sweep(); });
    timer_.start();
}

void BoxWatcher::Sweep() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible())
            continue;
        boxes_.push_back({box->windowTitle(), box->text(), box->icon()});
        box->accept();
    }
}

std::vector<QString> BoxWatcher::Texts() const {
    std::vector<QString> texts;
    for (const Box& box : boxes_)
        texts.push_back(box.text);
    return texts;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace qx::test
