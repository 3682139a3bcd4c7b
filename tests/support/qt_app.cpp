// One QApplication for a whole test program of widgets, frames or fonts; linked into the
// programs that need it (it registers itself as a global test environment).
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

class QtApp : public ::testing::Environment {
public:
    void SetUp() override {
        if (QCoreApplication::instance()) return;
        // Runs without a display also when started by hand rather than through ctest.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[8] = "tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const qt_app = ::testing::AddGlobalTestEnvironment(new QtApp);

}  // namespace
