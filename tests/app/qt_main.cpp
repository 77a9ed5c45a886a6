// GoogleTest entry for tests that drive Qt widgets: one QApplication on the main thread.
#include <gtest/gtest.h>

#include <QApplication>

#include "fakes/headless.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  velmora::testing::use_offscreen_without_display();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
