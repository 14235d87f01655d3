// A fresh page for each test, and short ways to fill and read it.
#pragma once

#include "base/environment/block.h"
#include "base/environment/router.h"
#include "outside/imaging/image.h"
#include "pages/page/messages.h"
#include "pages/page/page.h"

#include <gtest/gtest.h>

namespace lumaris::test {

// 8.5 by 11 inches in units of 1/1440 inch.
inline constexpr RatioPair kLetterSize{{12240, 1440}, {15840, 1440}};

// What a message stores through its last parameter.
template <typename T>
T ask(OmObject* object, OmMessage<T*> message)
{
    // Starts out as zero or empty, so a refused message fails the test without handing on an
    // indeterminate value.
    T answer{};
    EXPECT_EQ(env::send(object, message, &answer), 0U) << message.number;
    return answer;
}

// The key's type comes from the message alone, so a plain literal such as 1 converts to what the
// message takes.
template <typename Key, typename T>
T ask(OmObject* object, OmMessage<Key, T*> message, std::type_identity_t<Key> key)
{
    T answer{};
    EXPECT_EQ(env::send(object, message, key, &answer), 0U) << message.number;
    return answer;
}

// For messages that are expected to be refused: it compares by code and, unlike ask(), reports no
// failure itself.
template <typename... P>
u16 codeOfSending(OmObject* object, OmMessage<P...> message, std::type_identity_t<P>... parameters)
{
    return env::codeOf(env::send(object, message, parameters...));
}

// Gives up ownership: the caller must destroy the page or hand it to an owner.
inline PageHandle newPage()
{
    pages::OwnedPage page;
    EXPECT_EQ(pages::createPage(page), 0U);
    return page.release();
}

inline ImageHandle addImage(PageHandle page)
{
    return ask(page, PAGEMSG_CREATEIMAGE, pages::kDefaultAnchor);
}

inline std::vector<ImageHandle> imagesOf(PageHandle page)
{
    env::Block<ImageHandle> images;
    u16 count = 0;
    EXPECT_EQ(PgGetImage(page, images.out(), &count), 0U);
    return {images.get(), images.get() + count};
}

inline PageHandle includedBy(PageHandle page, u32 position)
{
    return env::fromParam<PageHandle>(ask(page, PAGEMSG_GETINCLUDEVALUE, position));
}

// All eight bytes are returned, filler included. A '?' in the result is a byte that was not
// written.
inline std::string nameOf(PageHandle page)
{
    std::string name(pages::kNameLength, '?');
    EXPECT_EQ(PgGetPageName(page, name.data(), pages::kNameLength), 0U);
    return name;
}

// `lastDigit` is a number and not a character: 2 gives a last byte of 0xF2.
inline std::string overlayNamed(char lastDigit)
{
    return "\xD6\xE5\xD3\xF0\xF0\xF0\xF0" + std::string(1, static_cast<char>(0xF0 + lastDigit));
}

// Added to an object's chain, it counts that object among the living.
struct Witness {
    static constexpr const char* kClassName = "WITNESS";
    static constexpr env::Module kModule{"TEST"};
    // Shared by all tests of the program, so a watched object that outlives its test spoils the
    // counts of later ones.
    static inline int living = 0;

    Witness() { ++living; }
    ~Witness() { --living; }

    static OmObject* watch(OmObject* object)
    {
        env::send(object, OMMSG_ADDROUTER,
                  [](OmObject* self, u16 message, uptr mp1, uptr mp2, OmRouterNode* node) {
                      return env::route<Witness>({}, {self, message, mp1, mp2, node});
                  });
        return object;
    }
};

class PageFixture : public testing::Test {
protected:
    pages::OwnedPage reference{newPage()};
    // Initialised from `reference`, so it must be declared after it. It does not follow the owner:
    // a test that gives `reference` another page has to set this again.
    PageHandle page = reference.get();
};

} // namespace lumaris::test
