/*
 * Checks a service's access list in its text form: what a parsed list grants to a caller, and what
 * canonical text a list is written back as. A caller is just a list of SIDs, so no real account is
 * needed. The first two tests parse a text and put requests to the result, and the last goes from
 * text to text.
 */
#include "platform/services/service_security.h"

#include <gtest/gtest.h>

#include "platform/security/accounts.h"
#include "platform/services/service_status.h"

namespace {

using namespace platform;

const std::vector<std::string> system{sids::localSystem, sids::administrators, sids::everyone, sids::authenticatedUsers};
const std::vector<std::string> administrator{"S-1-5-21-1-2-3-1002", sids::interactive, sids::users,
                                             sids::administrators, sids::everyone, sids::authenticatedUsers};
const std::vector<std::string> user{"S-1-5-21-1-2-3-1001", sids::interactive, sids::users, sids::everyone,
                                    sids::authenticatedUsers};
const std::vector<std::string> serviceLogon{"S-1-5-80-1-2-3-4-5", sids::service, sids::users, sids::everyone,
                                            sids::authenticatedUsers};

TEST(ServiceSecurity, DefaultListGrantsWhatEachKindOfCallerMayDo) {
    const auto list = parseServiceSddl(defaultServiceSddl);
    ASSERT_TRUE(list);
    struct Case {
        const char* who;
        const std::vector<std::string>* sids;
        std::uint32_t rights;
        bool allowed;
    };
    // A request passes only as a whole: the user may start but not stop, so genericExecute, which
    // includes stop, is refused and not cut down to the part that is granted.
    const Case cases[] = {
        {"system stops", &system, svc::stop, true},
        {"system deletes (as an administrator)", &system, svc::deleteRight, true},
        {"administrator changes the list", &administrator, svc::writeDac | svc::changeConfig, true},
        {"user queries and starts", &user, svc::queryStatus | svc::start | svc::interrogate, true},
        {"user stops", &user, svc::stop, false},
        {"user changes config", &user, svc::changeConfig, false},
        {"service logon queries", &serviceLogon, svc::queryStatus, true},
        {"service logon starts", &serviceLogon, svc::start, false},
        {"nobody", nullptr, svc::queryStatus, false},
        {"generic read for a user", &user, svc::genericRead, true},
        {"generic execute for a user (holds stop)", &user, svc::genericExecute, false},
    };
    const std::vector<std::string> none;
    for (const auto& c : cases)
        EXPECT_EQ(accessAllowed(*list, c.sids ? *c.sids : none, c.rights), c.allowed) << c.who;
    // maximumAllowed asks what the caller could have, so the answer is the sum of the user's
    // rights. Stop and changeConfig must be missing from it.
    EXPECT_EQ(grantedRights(*list, user, svc::maximumAllowed), svc::queryConfig | svc::queryStatus |
                                                                     svc::enumerateDependents | svc::start |
                                                                     svc::interrogate | svc::userDefinedControl |
                                                                     svc::readControl);
}

TEST(ServiceSecurity, DenyEntriesWinWhenTheyComeFirst) {
    // The deny entry takes RP, which is start, from IU. The user holds that SID and the service
    // logon does not, so only the user loses start, and queryStatus still comes from the entry for
    // WD.
    const auto list = parseServiceSddl("D:(D;;RP;;;IU)(A;;CCLCRP;;;WD)");
    ASSERT_TRUE(list);
    EXPECT_FALSE(accessAllowed(*list, user, svc::start));
    EXPECT_TRUE(accessAllowed(*list, user, svc::queryStatus));
    EXPECT_TRUE(accessAllowed(*list, serviceLogon, svc::start));
    // Entries count in the order written: once the allow entry has granted start, a later deny no
    // longer takes it away.
    const auto late = parseServiceSddl("D:(A;;CCLCRP;;;WD)(D;;RP;;;IU)");
    EXPECT_TRUE(accessAllowed(*late, user, svc::start));
}

TEST(ServiceSecurity, TextsRenderOneWay) {
    struct Case {
        const char* given;
        const char* rendered;
    };
    // Rights come out in a fixed order, as letters where each bit has them: 0x30 is 0x10 + 0x20,
    // so RP and WP, and 0x20015 is CC, LC, RP and RC. In 0x100020 the bit 0x100000 has no letters,
    // so the whole mask stays a number.
    const Case cases[] = {
        {defaultServiceSddl, defaultServiceSddl},
        {"D:(A;;GA;;;BA)", "D:(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"},
        {"D:(A;;RPCC;;;S-1-5-4)", "D:(A;;CCRP;;;IU)"},
        {"D:P(A;;0x30;;;S-1-5-80-1-2-3-4-5)", "D:P(A;;RPWP;;;S-1-5-80-1-2-3-4-5)"},
        {"D:(A;;0x20015;;;AU)", "D:(A;;CCLCRPRC;;;AU)"},
        {"D:(A;;0x100020;;;AU)", "D:(A;;0x100020;;;AU)"},
        {"D:", "D:"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalizeServiceSddl(c.given), c.rendered) << c.given;
    // The second text is sound SDDL with an owner in front of the list, and is refused just like
    // the malformed ones.
    for (const char* bad : {"", "O:BAD:(A;;GA;;;SY)", "D:(A;;GA;;;XX)", "D:(A;;ZZ;;;SY)", "D:(A;;GA;;SY)",
                            "D:(A;;GA;;;SY", "D:(Q;;GA;;;SY)", "D:(A;;GA;;;S-1-)"})
        EXPECT_EQ(normalizeServiceSddl(bad), "") << bad;
}

}  // namespace
