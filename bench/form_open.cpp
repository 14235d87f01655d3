// The form manager: building and showing a form of 50 fields, against the same labels and fields made
// directly with the toolkit on its own thread.
#include "bench/pair.h"
#include "desktop/forms/form_session.h"
#include "outside/item-manager/settings.h"
#include "platform/kernel/text.h"
#include "platform/window/driver.h"
#include "platform/window/frame.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"
#include "tests/support/base_machine.h"
#include "tests/support/office.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

namespace lumaris::bench {
namespace {

constexpr int kFields = 50;

/// This thread's queue and the owner of the forms, in an office whose character data the audits read.
struct Desk {
    Desk()
    {
        test::startBaseMachine();
        oim::writeInitialSettings();
        test::createFolderDatabase();
        test::furnishOffice();
        win::registerClass("BenchFormOwner", {win::defaultProc});
        owner = win::createWindow({.className = "BenchFormOwner"});
        for (int index = 0; index < kFields; ++index) {
            FormFieldDef& field = fields.emplace_back();
            copyText(field.label, "Attribute number " + std::to_string(index + 1));
            field.type = index % 3 == 0 ? FieldType::Integer : FieldType::Alphanumeric;
            field.length = static_cast<u16>(8 + index % 24);
            field.flags = FF_AUDIT | FF_NOTIFY;
        }
    }

    win::Driver driver;
    win::MessageQueue queue;
    win::Window owner;
    std::vector<FormFieldDef> fields;
};

Desk& desk()
{
    static Desk shared;
    return shared;
}

constexpr win::Rect kPlace{40, 40, 520, 1400};

void openForm(benchmark::State& state)
{
    Desk& d = desk();
    FormSessionParms parms{.owner = d.owner, .fieldCount = kFields, .rect = kPlace};
    for ([[maybe_unused]] auto iteration : state) {
        win::Window form;
        if (ENABLESESSION(parms, nullptr, d.fields.data(), &form, nullptr) != FormCode::Ok) {
            state.SkipWithError("the form was not built");
            break;
        }
        form.parent().show();
        d.driver.waitForIdle();

        state.PauseTiming();
        DISABLESESSION(form, nullptr);
        d.driver.waitForIdle();
        state.ResumeTiming();
    }
}

/// The same rows, placed by hand, shown on the toolkit's thread and painted once as they are exposed.
void openWidgets(benchmark::State& state)
{
    Desk& d = desk();
    // The toolkit is loaded by the first window that shows.
    [[maybe_unused]] static const bool loaded = [&] {
        const win::Frame frame = win::createFrame({.clientClass = "BenchFormOwner"});
        frame.place({0, 0, 10, 10});
        d.driver.waitForIdle();
        frame.destroy();
        return win::hasDisplay();
    }();
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        state.SkipWithError("the toolkit is not loaded");
        return;
    }
    for ([[maybe_unused]] auto iteration : state) {
        QWidget* window = nullptr;
        QMetaObject::invokeMethod(
            application,
            [&] {
                window = new QWidget;
                window->setGeometry(kPlace.x, kPlace.y, kPlace.width, kPlace.height);
                for (int index = 0; index < kFields; ++index) {
                    const FormFieldDef& field = d.fields[static_cast<size_t>(index)];
                    auto* label = new QLabel(QString::fromLatin1(field.label), window);
                    label->setGeometry(10, 10 + 28 * index, 160, 24);
                    auto* marker = new QLabel(QStringLiteral(" "), window);
                    marker->setGeometry(176, 10 + 28 * index, 12, 24);
                    auto* entry = new QLineEdit(window);
                    entry->setMaxLength(field.length);
                    entry->setGeometry(196, 10 + 28 * index, 8 * field.length, 24);
                }
                window->show();
                // Showing is done when the window has been exposed, and the toolkit paints it as it handles
                // the exposure. Painting before that would draw into a window that nobody sees yet.
                while (!window->windowHandle()->isExposed())
                    QCoreApplication::processEvents();
            },
            Qt::BlockingQueuedConnection);

        state.PauseTiming();
        QMetaObject::invokeMethod(
            application, [&] { delete window; }, Qt::BlockingQueuedConnection);
        state.ResumeTiming();
    }
}

const Pair formOpen{"form_open", 4, openForm, openWidgets};

} // namespace
} // namespace lumaris::bench
