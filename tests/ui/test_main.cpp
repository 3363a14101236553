#include "app/ui/startup.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Headless unless told otherwise: test discovery runs this without a
    // display too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ORVELA - Controle de Estoque"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVELA - Controle de Estoque"));
    // The boxes the program's start hands down, as main() does.
    orvela::installStartupBoxes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
