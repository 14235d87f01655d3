// A machine with an office and stored documents, and a frame owner that drives one view window as the
// list window would: it creates the viewer in its client, answers its questions, forwards the menu's
// commands and keeps what the viewer posts.
#pragma once

#include "desktop/viewer/view.h"
#include "outside/desktop-common/profile.h"
#include "outside/imaging/raster/raster.h"
#include "platform/window/driver.h"
#include "platform/window/queue.h"
#include "tests/support/documents.h"
#include "tests/support/office_machine.h"

#include <mutex>
#include <type_traits>

namespace lumaris::viewer::test {

using namespace lumaris::test;

inline constexpr win::Size kClient{300, 400};
inline constexpr u32 kPelsPerInch = 96;
/// Two inches by three at kPelsPerInch.
inline constexpr imaging::RasterShape kSheet{192, 288, 1};

/// A sheet with a black quarter: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
imaging::Raster quarterPage(u32 quarter, imaging::RasterShape shape = kSheet);

/// Stored at kPelsPerInch, so that a page's actual size is its size in pels.
HOBJ storePages(u8 classId, const std::vector<imaging::Raster>& pages,
                Compression compression = Compression::ModifiedHuffman);

enum class Shade : u8 { Black, White, Desk, Grey };
Shade shadeOf(win::Color colour);

struct Posted {
    win::MessageId id = 0;
    u16 code = 0;
    u32 first = 0;
    u32 second = 0;
};

class ViewFixture : public OfficeMachine {
public:
    /// The owner's record of what the viewer posted to it.
    void keep(const win::Message& message);

    win::Window view;
    /// What the owner says it is; 0 is neither a panel's list nor a file room.
    u16 ownerType = 0;

protected:
    void SetUp() override;
    void TearDown() override;

    /// Creates the view window in the owner's client.
    void createViewer(bool fit);
    /// Sends the open and waits until the page is shown.
    void open(HOBJ document, u16 options = 0, PartRecord* partRecord = nullptr);
    void command(u16 id);
    /// Until the viewer is idle and shows that page.
    bool showsPage(u32 page, u32 count);
    /// Until the viewer has taken up what was posted to it and ended the busy time that this began.
    bool idle();
    win::Image picture() const;
    Shade at(int x, int yFromTop) const;
    ViewWindow& block() const { return *blockOf(view); }
    /// Asks the record on the viewer's own thread, for a test that waits while the viewer may change it.
    template <typename Question>
    auto onViewThread(Question question) const
    {
        std::invoke_result_t<Question, ViewWindow&> answer{};
        view.call([&] { answer = question(block()); });
        return answer;
    }
    std::optional<Posted> lastPosted(win::MessageId id);
    size_t pagesInMemory() const;
    void savePicture(const std::string& name) const;

    win::Driver driver;
    std::unique_ptr<win::Driver::Thread> ui;
    win::Frame top;
    win::Window ownerClient;
    OpenRequest request;
    std::mutex mutex;
    std::vector<Posted> posted;
    ErrorChain chain = 0;
};

} // namespace lumaris::viewer::test
