// Forms of real pages read and sent as a browser sends them, and form actions
// resolved as a browser resolves them.
#include "forms/FormParser.h"
#include "forms/FormSubmission.h"

#include <QtCore/QUrl>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using forms::FormField;
using forms::FormSubmission;

// One form and all that is expected of it. The html goes in whole; isGet, action and data are
// compared separately, so a failure tells which part went wrong.
struct FormCase {
    const char* name;
    std::string html; // the form part, "<form" up to its "</form>"
    bool isGet;
    std::string action;
    // What a browser sends when the form is submitted with its first submit
    // button (or by Enter in a form without one), as UTF-8.
    std::string data;
};

// googletest prints a parameter with this when a test fails; the name is enough to find the row.
std::ostream& operator<<(std::ostream& os, const FormCase& c) {
    return os << c.name;
}

const FormCase kForms[] = {
    {"line break after the input tag name",
     "<form action=\"/s\" method=\"post\"><input\ntype=\"text\"\tname=\"q\" value=\"a b\">"
     "<input type=submit name=go value=Go>",
     false, "/s", "q=a+b&go=Go"},
    {"upper-case tags and attributes",
     "<FORM ACTION=\"x.cgi\" METHOD=\"POST\"><INPUT TYPE=\"HIDDEN\" NAME=\"T\" VALUE=\"1\">"
     "<Input Type=\"Submit\" Value=\"OK\">",
     false, "x.cgi", "T=1"},
    {"single-quoted values keep no quotes",
     "<form method='get' action='/find'><input type='text' name='k' value='a \"b\"'>", true,
     "/find", "k=a+%22b%22"},
    {"character references decoded",
     "<form method=post action=\"/e?a=1&amp;b=2\"><input type=hidden name=\"a&amp;b\" "
     "value=\"x&lt;y&amp;z&#12354;\">",
     false, "/e?a=1&b=2", "a%26b=x%3Cy%26z%E3%81%82"},
    {"checked boxes are sent, unchecked ones not",
     "<form method=post action=c><input type=checkbox name=c1 value=yes checked>"
     "<input type=checkbox name=c2 value=no><input type=checkbox name=c3 checked>",
     false, "c", "c1=yes&c3=on"},
    {"only the checked radio button",
     "<form method=post action=r><input type=radio name=r value=a>"
     "<input type=radio name=r value=b checked><input type=radio name=n value=z>",
     false, "r", "r=b"},
    {"textarea content with line breaks",
     "<form method=post action=t><textarea name=t rows=3>\nline1\r\nline2 &amp; more"
     "</textarea><input name=after value=1>",
     false, "t", "t=line1%0D%0Aline2+%26+more&after=1"},
    {"textarea and option text decoded as HTML decodes running text",
     "<form method=post action=t><textarea name=t>&lt;b&gt; &amp x &copy2 &#0;</textarea>"
     "<select name=s><option>&lt 5 &#38 up</select>",
     false, "t", "t=%3Cb%3E+%26+x+%C2%A92+%EF%BF%BD&s=%3C+5+%26+up"},
    {"select without a selected option sends its first",
     "<form method=post action=s><select name=s><option value=1>One<option value=2>Two"
     "</select><select name=s2><option>  Alpha \n Beta </option><option selected>Gamma"
     "</option></select>",
     false, "s", "s=1&s2=Gamma"},
    {"disabled, reset, plain and file fields",
     "<form method=post action=d><input name=d value=x disabled><input type=reset name=r "
     "value=R><input type=button name=b value=c><input type=file name=f value=ignored>"
     "<input name=u value=untyped><input type=email name=m value=a@b.example>",
     false, "d", "f=&u=untyped&m=a%40b.example"},
    {"a button's formaction is not the form's action",
     "<form method=post action=\"/real\"><button formaction=\"/other\" name=b value=1>Go"
     "</button><button type=button name=no value=0>x</button>",
     false, "/real", "b=1"},
    {"of several submit buttons only the first",
     "<form method=post action=m><input type=submit name=a value=A>"
     "<input type=text name=t value=v><input type=submit name=b value=B>",
     false, "m", "a=A&t=v"},
    {"an image button sends its click point",
     "<form method=post action=i><input type=hidden name=h value=1>"
     "<input type=image name=img src=\"go.png\">",
     false, "i", "h=1&img.x=0&img.y=0"},
    {"Japanese text as UTF-8",
     "<form method=post action=j><input type=hidden name=q value=\"日本 語\">", false, "j",
     "q=%E6%97%A5%E6%9C%AC+%E8%AA%9E"},
    {"no method means GET",
     "<form action=\"/x\"><input name=a value=1><input name=\"\" value=nameless>", true, "/x",
     "a=1"},
    {"commented-out fields are not fields",
     "<form method=post action=c><!-- <input name=old value=1> --><input name=v value=2>", false,
     "c", "v=2"},
    {"symbols kept and encoded as a browser does",
     "<form method=post action=y><input name=s value=\"*-._~!'()+/=?&#10;\">", false, "y",
     "s=*-._%7E%21%27%28%29%2B%2F%3D%3F%0D%0A"},
    // Where a tag is and where it ends, as a browser's tokenizer finds them.
    {"a tag name runs on past letters and digits",
     "<form method=post action=n><input-x type=hidden name=a value=1>"
     "<input type=hidden name=b value=2>",
     false, "n", "b=2"},
    {"a less-than sign before a digit is text",
     "<form method=post action=l><h1>Log in</h1><p>I <3 forms <input type=hidden name=a value=1>",
     false, "l", "a=1"},
    {"an attribute name may begin with an equals sign",
     "<form method=post action=e><input type=hidden name=a =value=9 value=1>", false, "e", "a=1"},
    {"an end tag is no field",
     "<form method=post action=x><input type=hidden name=a value=1>"
     "</input type=hidden name=b value=2>",
     false, "x", "a=1"},
    {"markup inside a quoted value",
     "<form method=post action=q><input type=hidden name=h value=\"<b>bold</b>\">"
     "<input type=hidden name=i value='a>b'>",
     false, "q", "h=%3Cb%3Ebold%3C%2Fb%3E&i=a%3Eb"},
    {"a closing quote missing runs on to the next quote",
     "<form method=post action=q><input type=hidden name=a value=\"1>"
     "<input type=hidden name=b value=\"2\">",
     false, "q", "a=1%3E%3Cinput+type%3Dhidden+name%3Db+value%3D"},
    {"a quote never closed takes its tag with it",
     "<form method=post action=q><input type=hidden name=a value=1>"
     "<input type=hidden name=b value=\"2>",
     false, "q", "a=1"},
    {"a tag the page ends in is none",
     "<form method=post action=c><input type=hidden name=a value=1>"
     "<input type=hidden name=b value=2",
     false, "c", "a=1"},
    {"fields in a script or a style are text",
     "<form method=post action=s><script>var f = '<input type=hidden name=x value=1>';"
     "</script><style>/* <input type=hidden name=y value=1> */</style>"
     "<input type=hidden name=a value=2>",
     false, "s", "a=2"},
    {"a textarea never closed holds the rest",
     "<form method=post action=t><textarea name=t>a <input name=x value=1>", false, "t",
     "t=a+%3Cinput+name%3Dx+value%3D1%3E"},
};

class FormParsing : public ::testing::TestWithParam<FormCase> {};

// Runs a row through the same three steps as a real submission: parse the form, pick the button,
// then encode the rows.
TEST_P(FormParsing, SendsWhatABrowserSends) {
    const FormCase& c = GetParam();
    const std::optional<forms::ParsedForm> form = forms::ParseForm(c.html);
    // ParseForm returns an empty optional for text that holds no form, so the test must stop here
    // before form is used.
    ASSERT_TRUE(form);
    EXPECT_EQ(form->isGet, c.isGet);
    EXPECT_EQ(form->action, c.action);
    // The -1 says that no row is selected, so Submitter falls back to the first submit button, or
    // to none if the form has none. The empty charset makes Data encode in UTF-8.
    EXPECT_EQ(FormSubmission::Data(form->rows, FormSubmission::Submitter(form->rows, -1), ""),
              c.data);
}

INSTANTIATE_TEST_SUITE_P(Snippets, FormParsing, ::testing::ValuesIn(kForms), [](const auto& info) {
    // googletest accepts only letters, digits and underscores in a test's name, so each other
    // character becomes "_". Two rows whose names differ just in such characters would collide, so
    // a new row needs a name that stays distinct. The cast is there because isalnum is undefined
    // for a negative char.
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// A row has four columns: kind, name, value and one more whose meaning depends on the kind.
TEST(FormRows, EachFieldKindFillsItsColumns) {
    const auto form = forms::ParseForm(
        "<form method=post action=a><input type=radio name=r value=x checked>"
        "<input type=checkbox name=c value=v><select name=s><option value=a>A<option value=b "
        "selected>B<option>C</select><textarea name=t>text</textarea><input type=submit "
        "value=Go>");
    ASSERT_TRUE(form);
    // A ticked radio button has its value in the third column and "checked" in the fourth. An
    // unticked check box has an empty third column and keeps in the fourth the value it would
    // send. A select lists its options in the fourth, each ended by a tab, and an option without a
    // value, such as C, is listed by its text. The nameless submit button has a row too, although
    // it sends nothing.
    const std::vector<FormField> rows{{"radio", "r", "x", "checked"},
                                      {"checkbox", "c", "", "v"},
                                      {"select", "s", "b", "a\tb\tC\t"},
                                      {"textarea", "t", "text", ""},
                                      {"submit", "", "Go", ""}};
    EXPECT_EQ(form->rows, rows);
}

// The rows are t at 0, save at 1 and delete at 2. Row 2 is a submit button, so it is taken itself
// and save is left out of the data.
TEST(FormRows, ThePressedSubmitButtonIsTheOneSent) {
    const auto form = forms::ParseForm("<form method=post action=a><input name=t value=1>"
                                       "<input type=submit name=save value=Save>"
                                       "<input type=submit name=delete value=Delete>");
    ASSERT_TRUE(form);
    const int pressed = FormSubmission::Submitter(form->rows, 2);
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(FormSubmission::Data(form->rows, pressed, ""), "t=1&delete=Delete");
    // A selected row that is no button leaves the first button as the default.
    EXPECT_EQ(FormSubmission::Submitter(form->rows, 0), 1);
}

TEST(FormSplit, PartsKeepTheirNumbersAndEmptyOnesAreSkipped) {
    // The length is given because the separator begins with a zero byte; made from the literal
    // alone, the string would be empty.
    const std::string sep("\0\x01", 2);
    // The text begins and ends with a separator, which makes four parts: an empty one, the two
    // forms and another empty one. Numbers count from 1 and include the skipped parts, so the
    // forms are 2 and 3.
    const std::vector<forms::FormPart> parts =
        forms::SplitForms(sep + "<form a>" + sep + "<form b>" + sep);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].number, 2);
    EXPECT_EQ(parts[0].text, "<form a>");
    EXPECT_EQ(parts[1].number, 3);
    EXPECT_TRUE(forms::SplitForms("").empty());
    // Fields without a form tag around them are not taken for a form.
    EXPECT_FALSE(forms::ParseForm("<input name=a>"));
}

// The same rows are encoded in two charsets, which changes the bytes of the Japanese text but not
// the treatment of the euro sign. Neither charset has it, so it becomes "&#8364;", whose symbols
// are then escaped as "%26%238364%3B".
TEST(FormCharset, TheFormIsSentInThePagesCharset) {
    const auto form = forms::ParseForm("<form method=post action=a>"
                                       "<input type=hidden name=q value=\"日本 €\">");
    ASSERT_TRUE(form);
    // Shift_JIS bytes; a character it cannot hold goes as a character reference.
    EXPECT_EQ(FormSubmission::Data(form->rows, -1, "Shift_JIS"), "q=%93%FA%96%7B+%26%238364%3B");
    EXPECT_EQ(FormSubmission::Data(form->rows, -1, "EUC-JP"), "q=%C6%FC%CB%DC+%26%238364%3B");
    // The first argument is the form's own list of charsets, the second the page's charset. An
    // empty list leaves the choice to the page, and the result is in the standard spelling
    // whatever the case of the input.
    EXPECT_EQ(FormSubmission::Charset("", "shift_jis"), "Shift_JIS");
    // The first charset of the list wins over the page's.
    EXPECT_EQ(FormSubmission::Charset("EUC-JP utf-8", "Shift_JIS"), "EUC-JP");
    // UTF-16 is not used for sending forms, so a page in it sends UTF-8, as does a page that names
    // no charset.
    EXPECT_EQ(FormSubmission::Charset("", "UTF-16"), "UTF-8");
    EXPECT_EQ(FormSubmission::Charset("", ""), "UTF-8");
}

// --- action addresses ------------------------------------------------------------

struct ActionCase {
    // Also becomes the test's name, so it must stay distinct once its symbols are replaced.
    const char* name;
    std::string page;
    std::string action;
    std::string expected; // "" when the form must not be sent
};

// Keeps failure messages to the row's name, as for FormCase.
std::ostream& operator<<(std::ostream& os, const ActionCase& c) {
    return os << c.name;
}

// It has two folders, a file name and a query, so a row can show which of them an action replaces.
// It must stand before kActions, which copies it while the globals of this file are initialised in
// order.
const std::string kPage = "http://h.example/a/b/page.html?x=1";

// A relative action starts from the page's folder, here /a/b/, so "../x" gives /a/x, and going up
// stops at the root however many levels are asked for. An empty action keeps the page's query,
// while "?q=1" replaces it. A fragment is dropped, so "#top" gives the page itself. Slashes inside
// the page's query do not count as folders.
const ActionCase kActions[] = {
    {"dot slash", kPage, "./x", "http://h.example/a/b/x"},
    {"one level up", kPage, "../x", "http://h.example/a/x"},
    {"two levels up", kPage, "../../x", "http://h.example/x"},
    {"more levels than folders", kPage, "../../../x", "http://h.example/x"},
    {"root", kPage, "/x", "http://h.example/x"},
    {"plain name", kPage, "post.cgi", "http://h.example/a/b/post.cgi"},
    {"empty is the page", kPage, "", kPage},
    {"query only", kPage, "?q=1", "http://h.example/a/b/page.html?q=1"},
    {"fragment only", kPage, "#top", kPage},
    {"another host, same scheme", kPage, "//other.example/y", "http://other.example/y"},
    {"absolute https", kPage, "HTTPS://s.example/p", "https://s.example/p"},
    {"blanks around", kPage, "  /x \n", "http://h.example/x"},
    {"https page keeps its scheme and host", "https://s.example/dir/f", "../x",
     "https://s.example/x"},
    {"https page, plain name", "https://s.example/dir/f", "x", "https://s.example/dir/x"},
    {"https page, dot slash on a host alone", "https://s.example", "./x", "https://s.example/x"},
    {"a URL in the page's query is not the host", "http://h.example/go?to=http://evil.example/p/",
     "post.cgi", "http://h.example/post.cgi"},
    {"a URL in the page's query, root action", "http://h.example/go?to=http://evil.example/p/",
     "/x", "http://h.example/x"},
    {"non-ASCII folder of the page", "http://h.example/日本/p.html", "q.cgi",
     "http://h.example/%E6%97%A5%E6%9C%AC/q.cgi"},
    {"port kept", "http://127.0.0.1:8080/a/", "b", "http://127.0.0.1:8080/a/b"},
    {"javascript is never sent", kPage, "javascript:alert(1)", ""},
    {"mail is never sent", kPage, "mailto:a@b.example", ""},
    {"a page that is no web address", "file:///tmp/p.html", "x", ""},
};

class ActionResolution : public ::testing::TestWithParam<ActionCase> {};

// Each result is checked twice: against the table, and against Qt's own resolver, so that a
// mistake in an expected address would show up as well.
TEST_P(ActionResolution, AgreesWithTheStandardResolver) {
    const ActionCase& c = GetParam();
    const std::string got = FormSubmission::ResolveAction(c.page, c.action);
    EXPECT_EQ(got, c.expected);
    // QUrl would resolve these to a usable address of another scheme, so there is nothing to
    // compare once the refusal is confirmed.
    if (c.expected.empty())
        return;
    // QUrl does not strip blanks the way ResolveAction does, so the action is trimmed before the
    // two are compared.
    QUrl standard = QUrl(QString::fromStdString(c.page))
                        .resolved(QUrl(QString::fromStdString(c.action).trimmed()));
    // ResolveAction leaves the fragment out, as it is not part of a request; QUrl would keep the
    // action's.
    standard.setFragment(QString());
    // The fully encoded form is needed for the row with the Japanese folder, which QUrl would
    // otherwise print as readable characters.
    EXPECT_EQ(got, standard.toString(QUrl::FullyEncoded).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Table, ActionResolution, ::testing::ValuesIn(kActions),
                         [](const auto& info) {
                             // The same replacement as for the form snippets, for the same naming
                             // rule.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// A form of a page in a legacy encoding: the action's path goes in UTF-8,
// its query in the page's encoding, as a browser sends them.
TEST(ActionOfALegacyPage, PathInUtf8QueryInThePagesEncoding) {
    // The character in both path and query is E7 94 BB in UTF-8, 89 E6 in Shift_JIS and B2 E8 in
    // EUC-JP. The path keeps the UTF-8 bytes in every row, so the rows differ in the query alone.
    // The alias must give the same bytes as the name it stands for, and an empty charset means
    // UTF-8.
    const struct {
        const char* name;
        const char* charset;
        const char* expected;
    } rows[] = {
        {"shift jis", "Shift_JIS", "http://h.example/%E7%94%BB/p.cgi?q=%89%E6"},
        {"shift jis alias", "x-sjis", "http://h.example/%E7%94%BB/p.cgi?q=%89%E6"},
        {"euc-jp", "EUC-JP", "http://h.example/%E7%94%BB/p.cgi?q=%B2%E8"},
        {"utf-8", "UTF-8", "http://h.example/%E7%94%BB/p.cgi?q=%E7%94%BB"},
        {"no charset", "", "http://h.example/%E7%94%BB/p.cgi?q=%E7%94%BB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The expected address is written out here because QUrl encodes a query in UTF-8 and could
        // not confirm the legacy rows.
        EXPECT_EQ(FormSubmission::ResolveAction("http://h.example/a/page.html",
                                                "/\xE7\x94\xBB/p.cgi?q=\xE7\x94\xBB", row.charset),
                  row.expected);
    }
}

// A GET form sends its data as the query, so whatever follows the path in the action is cut off
// first: "?old=1#f" gives way to "?q=2". An action without a query simply gets one.
TEST(GetAddress, TheDataReplacesTheActionsQuery) {
    EXPECT_EQ(FormSubmission::GetAddress("http://h/a?old=1#f", "q=2"), "http://h/a?q=2");
    EXPECT_EQ(FormSubmission::GetAddress("http://h/a", "q=2&r=3"), "http://h/a?q=2&r=3");
}

} // namespace
