// The ZELKO window program. The main window is not written yet; this entry point
// only brings up Qt so that the build and the GUI tests have a target.
#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return 0;
}
