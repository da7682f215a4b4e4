// A sign-in's reading in the program as it is composed, against the real
// agent and the store double: the sign-in, every catalogue page, the chosen
// beta's pages and the closing account check go to the agent on one
// connection, and the session holds what they answered.
#include <string>

#include <gtest/gtest.h>

#include "app/core/data_folders.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "app/store/catalogue/account_reader.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;
namespace ts = testing_support;

constexpr const char* catalogPath = "/api/nexory/catalog";

// The sample catalogue (its beta channel included) grown to 45 products:
// three answer pages of the agent.
class ReadingProgramTest : public program_tests::InProgramTest {
protected:
    void startStore() override {
        InProgramTest::startStore();
        juce::var document = program_tests::sampleCatalogue();
        auto* products = document["products"].getArray();
        for (int i = products->size(); i < 45; ++i) {
            auto* product = new juce::DynamicObject();
            product->setProperty("productId", "product-" + juce::String(i));
            product->setProperty("name", "Product " + juce::String(i));
            product->setProperty("stage", "launched");
            product->setProperty("isPublic", true);
            products->add(juce::var(product));
        }
        serveCatalogue(document);
    }

    int betaPagesRead() {
        int count = 0;
        for (const auto& request : ts::parseRecordedRequests(storeControl("GET", "/requests.txt")))
            count += request.path == catalogPath && request.body.find("channel=beta") != std::string::npos;
        return count;
    }
};

TEST_F(ReadingProgramTest, ASignInReadsItsPagesItsBetaAndItsCheckOnOneConnection) {
    if (ranInside()) return;
    ASSERT_EQ(platform::createFolders(userDataFolder()), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(userFile("beta-choices.json"), "{\r\n  \"beta\": [\"aurelia-verb\"]\r\n}\r\n"),
              platform::winerr::success);
    startProgram();
    signIn();
    EXPECT_EQ(AccountReader::connectionsSeam().load(), 1);
    const auto& products = shell().currentSession().products;
    EXPECT_EQ(products.size(), 45u);
    bool onBeta = false;
    for (const auto& product : products)
        if (product.key() == "aurelia-verb") onBeta = product.onBetaBuild();
    EXPECT_TRUE(onBeta) << "the chosen beta's build, read from the beta pages, is the product's";
    EXPECT_GE(betaPagesRead(), 1);
}

}  // namespace
