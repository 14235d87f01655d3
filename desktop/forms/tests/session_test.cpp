#include "desktop/forms/form_session.h"
#include "desktop/forms/manager/form_manager.h"
#include "desktop/forms/manager/ids.h"
#include "outside/desktop-common/resource_ids.h"
#include "outside/desktop-common/text.h"
#include "platform/kernel/module.h"
#include "platform/kernel/text.h"
#include "platform/window/driver.h"
#include "platform/window/queue.h"
#include "platform/window/system.h"
#include "tests/support/desktop_machine.h"

namespace lumaris {
namespace {

using win::Key;

/// The form's owner, which keeps the notices that it gets.
std::vector<FormNotice>& notices()
{
    static std::vector<FormNotice> received;
    return received;
}

win::Answer ownerProc(const win::Message& message)
{
    if (message.id == FM_NOTICE) {
        notices().push_back(FormNotice::from(message));
        return 0;
    }
    return win::defaultProc(message);
}

class FormSessions : public test::DesktopMachine {
protected:
    void SetUp() override
    {
        DesktopMachine::SetUp();
        notices().clear();
        win::registerClass("FormOwner", {ownerProc});
    }

    /// Three fields: a name, a required number of 1 to 100 and a date.
    void makeFields()
    {
        const auto define = [](const char* label, FieldType type, u16 length, u16 flags) {
            FormFieldDef field{.type = type, .length = length, .flags = flags};
            copyText(field.label, label);
            return field;
        };
        fields = {define("Name", FieldType::Alphanumeric, 20, FF_AUDIT | FF_NOTIFY),
                  define("Count", FieldType::Integer, 6, FF_AUDIT | FF_NOTIFY | FF_REQUIRED),
                  define("Due", FieldType::Date, 10, FF_AUDIT)};
        copyText(fields[1].minimum, "1");
        copyText(fields[1].maximum, "100");
    }

    /// The same three fields, the name offering a drop-down list of two choices.
    void makeFieldsWithChoices()
    {
        static constexpr std::array<FieldChoice, 2> kChoices{"Invoice", "Order"};
        makeFields();
        fields[0].choiceStyle = kDropDownChoice;
        fields[0].choiceCount = kChoices.size();
        fields[0].choices = kChoices.data();
    }

    FormCode open(std::span<const char* const> buttons = {}, win::Window link = {})
    {
        owner = win::createWindow({.className = "FormOwner"});
        FormSessionParms parms{.linkWindow = link, .owner = owner};
        parms.fieldCount = static_cast<i16>(fields.size());
        parms.buttonCount = static_cast<i16>(buttons.size());
        parms.cancelButton = buttons.empty() ? kFormDefault : static_cast<i16>(buttons.size() - 1);
        parms.rect = {kFormDefault, kFormDefault, 500, 300};
        copyText(parms.title, "Test form");
        return ENABLESESSION(parms, buttons.data(), fields.data(), &form, nullptr);
    }

    fm::FormSession& session() const { return *fm::findSessionQuietly(form); }
    win::EntryField entry(i16 index) const
    {
        return win::EntryField{session().entries[static_cast<size_t>(index)]};
    }

    win::Driver driver;
    std::vector<FormFieldDef> fields;
    win::Window owner;
    win::Window form;
};

TEST_F(FormSessions, BadArgumentsCreateNothing)
{
    const win::Driver::Thread ui{[&] {
        makeFields();
        FormSessionParms parms{.owner = owner};
        EXPECT_EQ(ENABLESESSION(parms, nullptr, fields.data(), &form, nullptr), FormCode::BadArguments);
        parms.fieldCount = 3;
        parms.initialField = 3;
        EXPECT_EQ(ENABLESESSION(parms, nullptr, fields.data(), &form, nullptr), FormCode::BadArguments);
        // A list field with nothing to choose.
        makeFieldsWithChoices();
        fields[0].choiceCount = 0;
        EXPECT_EQ(open(), FormCode::NoChoices);
        makeFields();
        EXPECT_FALSE(fm::anySessionLive());
        EXPECT_EQ(QUERYMODFLAGS(win::Window{12345}, nullptr), kModFlagsNoSession);
        EXPECT_EQ(SENDDATA(win::Window{12345}, 0, 0, nullptr), FormCode::Ok);
        EXPECT_EQ(DISABLESESSION(win::Window{12345}, nullptr), FormCode::Ok);
        ErrorChain chain = 0;
        EXPECT_EQ(REBUILDSESSION(win::Window{12345}, parms, nullptr, fields.data(), &chain),
                  FormCode::NoSession);
        EXPECT_NE(chain, 0) << "logged";

        // A rebuild with arguments that no form could have keeps the form it has.
        ASSERT_EQ(open(), FormCode::Ok);
        const std::vector<win::Window> entries = session().entries;
        FormSessionParms wrong{.owner = owner, .fieldCount = 3, .initialField = 3};
        EXPECT_EQ(REBUILDSESSION(form, wrong, nullptr, fields.data(), nullptr), FormCode::BadArguments);
        wrong = {.owner = owner};
        EXPECT_EQ(REBUILDSESSION(form, wrong, nullptr, fields.data(), nullptr), FormCode::BadArguments);
        EXPECT_EQ(session().entries, entries);
        EXPECT_TRUE(std::ranges::all_of(entries, &win::Window::alive));
    }};
}

TEST_F(FormSessions, TypedValuesReachTheBuffersAndAFailedAuditIsMarked)
{
    const win::Driver::Thread ui{[&] {
        makeFields();
        ASSERT_EQ(open(), FormCode::Ok);
        copyText(fields[0].buffer(), "Smith");
        SENDDATA(form, 0, kFormDefault, nullptr);
    }};
    EXPECT_EQ(entry(0).text(), "Smith");
    EXPECT_EQ(win::focusWindow(), entry(0));

    driver.type("2");
    driver.press(Key::End);
    driver.type("3");
    driver.press(Key::Tab);
    EXPECT_EQ(std::string{fields[0].text()}, "2Smith3") << "the cursor starts at the first character";
    EXPECT_EQ(win::focusWindow(), entry(1));
    ASSERT_FALSE(notices().empty());
    EXPECT_EQ(notices().back().code, FMN_FIELD);
    EXPECT_EQ(notices().back().index, 0);

    driver.type("5000");
    driver.press(Key::Tab);
    const win::Dialog dialog = driver.waitForDialog(fm::kFixIgnoreDialog);
    ASSERT_TRUE(dialog);
    EXPECT_NE(dialog.child(fm::kFixIgnoreText).text().find("1 to 100"), std::string::npos);
    driver.click(dialog.child(fm::kIgnoreButton));
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(win::focusWindow(), entry(2)) << "Ignore goes on";
    EXPECT_TRUE(fields[1].state->error);
    EXPECT_EQ(session().markers[1].text(), loadString(shared::kErrorMarker));
    EXPECT_EQ(QUERYMODFLAGS(form, nullptr), 1);
    // Fields that are not there touch nothing.
    for (const i16 none : {i16{-1}, i16{3}})
        EXPECT_EQ(RESETERRFLAGS(form, none, nullptr), FormCode::Ok);
    EXPECT_EQ(SENDDATA(form, -2, kFormDefault, nullptr), FormCode::Ok);
    EXPECT_EQ(win::focusWindow(), entry(2));
    EXPECT_TRUE(fields[1].state->error);
    EXPECT_EQ(std::string{fields[0].text()}, "2Smith3");

    // Fix keeps the focus on the field.
    driver.press(Key::Backtab);
    EXPECT_EQ(win::focusWindow(), entry(1));
    driver.press(Key::End);
    driver.press(Key::Backspace);
    driver.press(Key::Tab);
    driver.click(driver.waitForDialog(fm::kFixIgnoreDialog).child(fm::kFixButton));
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_EQ(win::focusWindow(), entry(1));

    driver.press(Key::End);
    for (int times = 0; times < 3; ++times)
        driver.press(Key::Backspace);
    driver.type("42");
    driver.press(Key::Tab);
    EXPECT_FALSE(fields[1].state->error) << "a passing value clears the mark";
    EXPECT_EQ(session().markers[1].text(), " ");
    EXPECT_EQ(QUERYMODFLAGS(form, nullptr), kNothingModified);
    EXPECT_EQ(std::string{fields[1].text()}, "42");
}

TEST_F(FormSessions, AFormRebuiltOrEndedWhileItsFixOrIgnoreBoxIsUpTakesNoAnswerFromIt)
{
    // The owner may rebuild or end the form from a message that the box's loop delivers; the answer then
    // belongs to a field that is gone, and the move that the box held up does not go on.
    enum class Meanwhile { Rebuilt, Ended };
    for (const Meanwhile meanwhile : {Meanwhile::Rebuilt, Meanwhile::Ended}) {
        for (const i16 choice : {fm::kFixButton, fm::kIgnoreButton}) {
            SCOPED_TRACE(testing::Message()
                         << "ended " << (meanwhile == Meanwhile::Ended) << " choice " << choice);
            const win::Driver::Thread ui{[&] {
                makeFields();
                ASSERT_EQ(open(), FormCode::Ok);
                SENDDATA(form, 1, kFormDefault, nullptr);
            }};
            driver.type("5000");
            driver.press(Key::Tab);
            const win::Dialog dialog = driver.waitForDialog(fm::kFixIgnoreDialog);
            ASSERT_TRUE(dialog);
            owner.call([&] {
                if (meanwhile == Meanwhile::Ended) {
                    DISABLESESSION(form, nullptr);
                    return;
                }
                FormSessionParms parms{.owner = owner, .fieldCount = 1};
                parms.rect = {kFormDefault, kFormDefault, 500, 300};
                EXPECT_EQ(REBUILDSESSION(form, parms, nullptr, fields.data(), nullptr), FormCode::Ok);
            });
            if (win::Window{dialog}.alive())
                driver.click(dialog.child(choice));
            ASSERT_TRUE(driver.waitForIdle());
            if (meanwhile == Meanwhile::Rebuilt) {
                ASSERT_EQ(session().fieldCount, 1);
                EXPECT_EQ(QUERYMODFLAGS(form, nullptr), kNothingModified)
                    << "the answer touched no new field";
                DISABLESESSION(form, nullptr);
            }
            EXPECT_FALSE(fm::anySessionLive());
        }
    }
}

TEST_F(FormSessions, AReadOnlyFieldPutsItsTextBackAndBeeps)
{
    const win::Driver::Thread ui{[&] {
        makeFields();
        fields[0].flags |= FF_READONLY;
        ASSERT_EQ(open(), FormCode::Ok);
        copyText(fields[0].buffer(), "Kept");
        SENDDATA(form, 0, kFormDefault, nullptr);
    }};
    const int alarms = driver.alarmCount();
    driver.type("xy");
    EXPECT_EQ(entry(0).text(), "Kept");
    EXPECT_EQ(driver.alarmCount(), alarms + 2);
    EXPECT_EQ(QUERYMODFLAGS(form, nullptr), kNothingModified);
}

// Forms of two window threads share the process's table of sessions: each thread builds, rebuilds and
// ends its own forms while the other looks its up.
TEST_F(FormSessions, FormsOfTwoThreadsAreBuiltRebuiltAndEndedSideBySide)
{
    makeFields();
    const auto work = [this] {
        std::vector<FormFieldDef> own = fields;
        const win::Window ownOwner = win::createWindow({.className = "FormOwner"});
        FormSessionParms parms{.owner = ownOwner, .fieldCount = static_cast<i16>(own.size())};
        parms.rect = {kFormDefault, kFormDefault, 500, 300};
        for (int round = 0; round < 20; ++round) {
            win::Window made;
            ASSERT_EQ(ENABLESESSION(parms, nullptr, own.data(), &made, nullptr), FormCode::Ok);
            ASSERT_EQ(REBUILDSESSION(made, parms, nullptr, own.data(), nullptr), FormCode::Ok);
            EXPECT_EQ(QUERYMODFLAGS(made, nullptr), kNothingModified);
            EXPECT_EQ(DISABLESESSION(made, nullptr), FormCode::Ok);
            EXPECT_EQ(QUERYMODFLAGS(made, nullptr), kModFlagsNoSession);
        }
        ownOwner.destroy();
    };
    const auto onThreadOfItsOwn = [&] {
        const win::MessageQueue queue;
        work();
    };
    std::thread first{onThreadOfItsOwn};
    std::thread second{onThreadOfItsOwn};
    first.join();
    second.join();
    EXPECT_FALSE(fm::anySessionLive());
}

TEST_F(FormSessions, LinkedFormsShareValuesAndEndingOneFreesNothingOfTheOther)
{
    win::Window first;
    const win::Driver::Thread ui{[&] {
        makeFields();
        ASSERT_EQ(open(), FormCode::Ok);
        first = form;
        std::vector<FormFieldDef> copy = fields;
        ASSERT_EQ(open({}, first), FormCode::Ok);
        EXPECT_EQ(fields[0].value, copy[0].value);
        SENDDATA(first, 0, kFormDefault, nullptr);
    }};
    driver.type("Ann");
    EXPECT_EQ(entry(0).text(), "Ann") << "the second form shows what the first one took";
    ui.run([&] { EXPECT_EQ(DISABLESESSION(first, nullptr), FormCode::Ok); });
    EXPECT_EQ(std::string{fields[0].text()}, "Ann");
    EXPECT_TRUE(fm::anySessionLive());
    ui.run([&] { DISABLESESSION(form, nullptr); });
    EXPECT_FALSE(fm::anySessionLive());
}

TEST_F(FormSessions, ButtonsAuditFirstAndTheCancelButtonDoesNot)
{
    static constexpr std::array<const char*, 2> kButtons{"~OK", "Cancel"};
    const win::Driver::Thread ui{[&] {
        makeFields();
        ASSERT_EQ(open(kButtons), FormCode::Ok);
        SENDDATA(form, 1, kFormDefault, nullptr);
    }};
    driver.type("0");
    driver.press(Key::Escape);
    ASSERT_FALSE(notices().empty());
    EXPECT_EQ(notices().back().code, FMN_BUTTON);
    EXPECT_EQ(notices().back().index, 1);
    EXPECT_FALSE(driver.openBox());

    notices().clear();
    ui.run([&] { SENDDATA(form, 1, 0, nullptr); }); // the cancel button had become the default one
    driver.press(Key::End);
    driver.press(Key::Backspace);
    driver.type("7");
    driver.press(Key::Newline);
    ASSERT_FALSE(notices().empty());
    EXPECT_EQ(notices().back().code, FMN_BUTTON);
    EXPECT_EQ(notices().back().index, 0);
    EXPECT_EQ(std::string{fields[1].text()}, "7");
}

TEST_F(FormSessions, MaximisingTheFrameClosesAnOpenChoiceList)
{
    win::ComboBox box;
    win::Frame frame;
    const win::Driver::Thread ui{[&] {
        makeFieldsWithChoices();
        ASSERT_EQ(open(), FormCode::Ok);
        box = win::ComboBox{session().entries[0]};
        frame = win::Frame{form.parent()};
        frame.show();
    }};
    ui.run([&] { box.showList(); });
    ASSERT_TRUE(box.isListShowing());
    ui.run([&] { frame.maximize(); });
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_TRUE(frame.isMaximized());
    EXPECT_FALSE(box.isListShowing());
    EXPECT_TRUE(box.isEnabled()) << "the box itself stays usable";
}

TEST_F(FormSessions, TheRowsScrollBarShowsOnlyWhileSomeRowsAreOutOfSight)
{
    const win::Driver::Thread ui{[&] {
        makeFields();
        ASSERT_EQ(open(), FormCode::Ok);
        const win::Frame frame{form.parent()};
        const win::Frame list = session().listFrame;
        const win::ScrollBar bar = list.verticalScrollBar();
        const int wide = list.client().size().width;
        EXPECT_FALSE(bar.isVisible());
        frame.resize({500, 150}); // room for fewer than the three rows
        EXPECT_TRUE(bar.isVisible());
        EXPECT_EQ(list.client().size().width, wide - win::metric::kScrollBarThickness);
        frame.resize({500, 300});
        EXPECT_FALSE(bar.isVisible());
        EXPECT_EQ(list.client().size().width, wide);
    }};
}

TEST_F(FormSessions, AChoiceListMovedOutOfItsWindowIsDisabledUntilItComesBack)
{
    win::Frame outer;
    win::ComboBox box;
    win::Frame frame;
    const win::Driver::Thread ui{[&] {
        makeFieldsWithChoices();
        outer = win::createFrame({.title = "Around", .clientClass = "FormOwner"});
        outer.place({0, 0, 900, 700});
        owner = win::createWindow({.className = "FormOwner"});
        FormSessionParms parms{.owner = owner, .parent = outer.client(), .fieldCount = 3};
        parms.rect = {20, 20, 500, 300};
        ASSERT_EQ(ENABLESESSION(parms, nullptr, fields.data(), &form, nullptr), FormCode::Ok);
        box = win::ComboBox{session().entries[0]};
        frame = win::Frame{form.parent()};
        frame.show();
    }};
    ASSERT_TRUE(driver.waitForIdle());
    EXPECT_TRUE(box.isEnabled());
    ui.run([&] { frame.place({20, 600, 500, 300}, win::place::kMove); });
    EXPECT_FALSE(box.isEnabled()) << "its entry part lies above the window around the form";
    ui.run([&] { frame.place({20, 20, 500, 300}, win::place::kMove); });
    EXPECT_TRUE(box.isEnabled());
    ui.run([&] { outer.destroy(); });
}

TEST_F(FormSessions, TheProceduresOfTheWindowsAndTheDialogAreBoundByName)
{
    const auto library = kernel::Module::findLoaded("QORTFM");
    ASSERT_TRUE(library);
    for (const char* name : {"WINPROCFORM", "WINPROCLISTBOX", "WINPROCEDIT", "WINPROCBUTTON",
                             "WINPROCLISTFRAME", "WINPROCFORMFRAME", "DLGPROCFIXIGNORE"})
        EXPECT_TRUE(library->entry<win::Answer(const win::Message&)>(name)) << name;
}

TEST_F(FormSessions, CharacterDataThatMakeNoClassesRefuseTheFirstForm)
{
    const auto removeLetters = [] {
        test::mustCall(OIMWRITEPROFILE, profile::textOf(profile::Name::Characters).data(),
                       profile::textOf(profile::Name::Letters).data(), nullptr);
    };
    // With the digits, more than a class holds.
    const auto tooManyLetters = [] {
        const std::string letters(fm::kClassRoom, 'A');
        test::setProfileValue(profile::Name::Characters, profile::Name::Letters, letters);
        test::setProfileValue(profile::Name::Characters, profile::Name::LetterCount,
                              static_cast<u32>(letters.size()));
    };
    for (const auto& spoiled :
         {std::pair{"no letters", +removeLetters}, std::pair{"too many letters", +tooManyLetters}}) {
        spoiled.second();
        const win::Driver::Thread ui{[&] {
            makeFields();
            EXPECT_EQ(open(), FormCode::SetUpFailed) << spoiled.first;
        }};
    }
}

} // namespace
} // namespace lumaris
