// A document with an owner that writes down what it is told.
#pragma once

#include "pages/document/tests/streams.h"
#include "pages/page/tests/page_fixture.h"

#include <functional>

namespace lumaris::test {

inline std::string docPageName(DocPageHandle page)
{
    const env::Block<char> name{ask(page, DOCPAGEMSG_GETNAME)};
    return name.get();
}

class DocumentFixture : public testing::Test {
protected:
    DocumentFixture()
    {
        // listen() is static and finds the fixture through this pointer, so it is set before there
        // is an owner that could be told anything.
        current_ = this;
        env::createObject(owner_, listen);
        renew();
    }

    ~DocumentFixture() override
    {
        // The locals of the test body that react may refer to are gone by now, yet destroying the
        // document still sends notices.
        react = nullptr;
        // Members are destroyed in reverse order, so without this line owner_ would go before the
        // document that reports to it.
        reference.reset();
    }

    void renew()
    {
        reference = newDocument(owner_.get());
        document = reference.get();
        // Cleared last, because the document being replaced sends notices of its own.
        notices.clear();
    }

    DocPageHandle at(u32 position, OmMessage<DocPageHandle*, u32> get = DOCMSG_GETPAGE) const
    {
        DocPageHandle page = nullptr;
        EXPECT_EQ(env::send(document, get, &page, position), 0U);
        return page;
    }

    std::vector<u16> notices;
    std::function<void(u16 message, uptr mp1, uptr mp2)> react;
    env::OwnedObject reference;
    DocHandle document = nullptr;

private:
    static EnvErrorValue listen(OmObject* object, u16 message, uptr mp1, uptr mp2, OmRouterNode* node)
    {
        // Lower numbers go on down the router chain. The others are noted and answered here with
        // 0.
        if (message < MODCAMSG_DOCENDED)
            return env::callRouter(object, node->pNext, message, mp1, mp2);
        current_->notices.push_back(message);
        if (current_->react)
            current_->react(message, mp1, mp2);
        return 0;
    }

    static inline DocumentFixture* current_ = nullptr;
    env::OwnedObject owner_;
};

} // namespace lumaris::test
