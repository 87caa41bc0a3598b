/*
 * Checks the Oerr table of messages and its exception. Each code maps to a fixed text, and codes
 * outside the table fall back to "Undefined error.". Neighbouring codes must differ, and a thrown
 * Oerr::Exception carries its code with its message as what().
 */
#include "base/errors.h"

#include <gtest/gtest.h>

#include <string>

TEST(ErrorTable, CodesOutsideTheTableShowUndefinedError)
{
    // Negative codes and codes past the end, such as 23 and 1000, all give the same text that code
    // 22 holds.
    for (int code : {-1, 23, 1000, -17})
        EXPECT_STREQ(Oerr::message(code), "Undefined error.") << code;
}

TEST(ErrorTable, KeepsTheRussianAndEnglishTextsAsUsersKnowThem)
{
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "Success"},
        {2, "Невозможно открыть файл. Файл не существует или формат не поддерживается."},
        {4, "Could not write to file.  No storage available or device not ready."},
        {17, "Processing cancelled by the user or aborted due to an error."},
        {20, "Задан неверный параметр."},
        {22, "Undefined error."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Oerr::message(c.code), c.text) << c.code;
}

TEST(ErrorTable, EveryCodeHasItsOwnText)
{
    // Only neighbours are compared, up to lastCode against lastCode + 1, so equal texts further
    // apart would still pass.
    for (int code = 0; code < Oerr::lastCode; ++code)
        EXPECT_STRNE(Oerr::message(code), Oerr::message(code + 1)) << code;
}

TEST(ErrorException, CarriesItsCodeAndMessage)
{
    try {
        throw Oerr::Exception(Oerr::CannotSeek);
    } catch (const std::exception& error) {
        // A reference dynamic_cast throws std::bad_cast if the caught object is not an
        // Oerr::Exception, which fails the test instead of skipping its checks.
        auto& raised = dynamic_cast<const Oerr::Exception&>(error);
        EXPECT_EQ(raised.code(), 5);
        EXPECT_EQ(std::string(error.what()), "Could not seek to position.");
    }
}
