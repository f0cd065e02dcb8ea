// The two JSON layouts of the bridge, on tables of cases. Each case is laid
// out whole, in two pieces cut at every place, and byte by byte: a piece edge
// must never change what a scanner writes, since the pages' pieces fall
// anywhere (inside a string, between a backslash and the byte it escapes,
// between an open bracket and what tells whether it is empty).
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "json_layout.h"

namespace ormex {
namespace {

using namespace std::string_literals;
using platform::JsonIndenter;
using platform::JsonLinesCompactor;

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

template <class Scanner>
std::string laid_out(Scanner& scanner, const std::vector<std::string_view>& pieces) {
  std::string out;
  for (std::string_view piece : pieces) scanner.feed(piece, out);
  return out;
}

// Every cut into two pieces and the byte-by-byte feed give what the whole
// text gives (and, for the indenter, the same verdict on completeness).
template <class Scanner>
void expect_same_in_pieces(const std::string& in, const std::string& whole, const char* name) {
  Scanner once;
  laid_out(once, {in});
  for (std::size_t cut = 0; cut <= in.size(); ++cut) {
    Scanner scanner;
    const std::string_view text(in);
    ASSERT_EQ(laid_out(scanner, {text.substr(0, cut), text.substr(cut)}), whole) << name << ", cut at " << cut;
    if constexpr (std::is_same_v<Scanner, JsonIndenter>) {
      ASSERT_EQ(scanner.complete(), once.complete()) << name;
    }
  }
  Scanner scanner;
  std::vector<std::string_view> bytes;
  for (std::size_t i = 0; i < in.size(); ++i) bytes.push_back(std::string_view(in).substr(i, 1));
  EXPECT_EQ(laid_out(scanner, bytes), whole) << name << ", byte by byte";
}

// A company of the page's shape, long enough that the scanners take it in
// blocks, at every alignment once cut: strings longer than a block, runs of
// backslashes odd and even before quotes, text past 0x7f, arrays laid out
// in lines and nesting deeper than they. The compact and two-space texts
// are JSON.stringify's (node, as for the table below); the lines put each
// element of the root's arrays on a line of its own.
const std::string kCompanyCompact = R"j({"version":3,"tasks":[{"id":"t-1","title":"Prüfe das Angebot ✓ 😀","description":"with \"quotes\", a [bracket], {braces}, a colon: and a comma, a backslash \\ then \\\\\" and \\\\\\\\\" and more text to cross a block","comments":[{"id":"c-1","text":"line one\nline two\ttab \u0001","at":1700000000000},{"id":"c-2","text":"","at":-1.5e-7}],"tags":["x\\","y\\\\"],"meta":{},"done":false,"by":null},{"id":"t-2","comments":[],"history":[[1,2],[],[[3]],{"deep":[{"deeper":[4]}]}],"n":12345678901234567000}],"employees":[{"id":"emp-0","skills":["a","b\"q"]}],"activity":[]})j";
const std::string kCompanyTwoSpace = R"j({
  "version": 3,
  "tasks": [
    {
      "id": "t-1",
      "title": "Prüfe das Angebot ✓ 😀",
      "description": "with \"quotes\", a [bracket], {braces}, a colon: and a comma, a backslash \\ then \\\\\" and \\\\\\\\\" and more text to cross a block",
      "comments": [
        {
          "id": "c-1",
          "text": "line one\nline two\ttab \u0001",
          "at": 1700000000000
        },
        {
          "id": "c-2",
          "text": "",
          "at": -1.5e-7
        }
      ],
      "tags": [
        "x\\",
        "y\\\\"
      ],
      "meta": {},
      "done": false,
      "by": null
    },
    {
      "id": "t-2",
      "comments": [],
      "history": [
        [
          1,
          2
        ],
        [],
        [
          [
            3
          ]
        ],
        {
          "deep": [
            {
              "deeper": [
                4
              ]
            }
          ]
        }
      ],
      "n": 12345678901234567000
    }
  ],
  "employees": [
    {
      "id": "emp-0",
      "skills": [
        "a",
        "b\"q"
      ]
    }
  ],
  "activity": []
})j";
const std::string kCompanyLines = R"j({"version":3,"tasks":[
{"id":"t-1","title":"Prüfe das Angebot ✓ 😀","description":"with \"quotes\", a [bracket], {braces}, a colon: and a comma, a backslash \\ then \\\\\" and \\\\\\\\\" and more text to cross a block","comments":[{"id":"c-1","text":"line one\nline two\ttab \u0001","at":1700000000000},{"id":"c-2","text":"","at":-1.5e-7}],"tags":["x\\","y\\\\"],"meta":{},"done":false,"by":null},
{"id":"t-2","comments":[],"history":[[1,2],[],[[3]],{"deep":[{"deeper":[4]}]}],"n":12345678901234567000}
],"employees":[
{"id":"emp-0","skills":["a","b\"q"]}
],"activity":[]})j";

// Not JSON, longer than a block: words apart (one of them a backslash
// outside strings, which escapes nothing), a NUL and bytes past 0x7f inside
// a string, empty and non-empty arrays in the root one.
const std::string kOddText =
    "[\n  [1  2, tru\te, 3\n4],\n  \"NUL \0 and bytes \x80\xff past 0x7f in a string long enough to cross a "
    "block\",\n  x\\ y, \\\"q\" \\\\ z,\n  [ ],\n  {\"k\" : nul\r\nl}, 5\t\t6, [7 ,\n  8]\n]"s;

const std::vector<Case> kCompacted = {
    {"a company in two spaces",
     "{\n  \"a\": [\n    {\"x\": 1},\n    2\n  ],\n  \"b\": [],\n  \"c\": {\"d\": [1, 2]}\n}",
     R"j({"a":[
{"x":1},
2
],"b":[],"c":{"d":[1,2]}})j"},
    {"empty arrays at depth one stay on their line",
     "{\"a\": [ ], \"b\": [\n  ], \"c\": [], \"d\": {}, \"e\": [[], {}, [ ]]}",
     R"j({"a":[],"b":[],"c":[],"d":{},"e":[
[],
{},
[]
]})j"},
    {"escapes before a quote", R"j({"s": "a \" [ , ] \\", "t": [ "x\\" , "\"]", "\\\"" ]})j",
     R"j({"s":"a \" [ , ] \\","t":[
"x\\",
"\"]",
"\\\""
]})j"},
    {"unicode as it is", R"j({"name" : "Prüfe ✓ 😀" , "list": [ "é" , " ", "\u2028" ]})j",
     R"j({"name":"Prüfe ✓ 😀","list":[
"é",
" ",
"\u2028"
]})j"},
    {"numbers and literals in a root array", "[ -1.5e+3 ,\n true , null,false, 0 ]", "[-1.5e+3,true,null,false,0]"},
    {"white space between two words stays one space", "{\"a\": [1  2, tru\te, 3\n4], \"b\": 1 2}",
     R"j({"a":[
1 2,
tru e,
3 4
],"b":1 2})j"},
    {"arrays directly inside a root array", "[[1, 2], [], [[3]], {\"a\": [4]}]",
     R"j([[
1,
2
],[],[
[3]
],{"a":[4]}])j"},
    {"strings holding brackets, commas and line breaks",
     R"j({"a": ["[", "]", ",", "{ }", "x\ny", "{\"k\": [1, 2]}", "  "], "b": "]"})j",
     R"j({"a":[
"[",
"]",
",",
"{ }",
"x\ny",
"{\"k\": [1, 2]}",
"  "
],"b":"]"})j"},
    {"only arrays directly inside the root", "{\"a\": {\"b\": [1, 2]}, \"c\": [[1, 2], {\"d\": [3]}]}",
     R"j({"a":{"b":[1,2]},"c":[
[1,2],
{"d":[3]}
]})j"},
    {"tabs and CRLF", "{\r\n\t\"a\":\t[\r\n\t\t1\r\n\t]\r\n}", "{\"a\":[\n1\n]}"},
    {"a root string", "  \"just [a, b] string\"  \n", "\"just [a, b] string\""},
    {"a root number", "\n 42 \n", "42"},
    {"nothing", "", ""},
    {"close brackets that match nothing", "]] [1, 2] }", "]][1,2]}"},
    {"depth never below nothing", "{\"a\": [1, 2]]]], \"b\": [3]}",
     R"j({"a":[
1,
2
]]]],"b":[3]})j"},
    {"cut short", "{\"a\": [1, \"2", "{\"a\":[\n1,\n\"2"},
    {"strings longer than sixteen bytes at a time",
     R"j({ "long": [ "a string longer than thirty-two bytes, with \"escapes\" \\ in it and then some more text" ] })j",
     R"j({"long":[
"a string longer than thirty-two bytes, with \"escapes\" \\ in it and then some more text"
]})j"},
    {"a company longer than a block", kCompanyTwoSpace, kCompanyLines},
    {"odd text longer than a block", kOddText,
     "[[\n1 2,\ntru e,\n3 4\n],\"NUL \0 and bytes \x80\xff past 0x7f in a string long enough to cross a block\",x\\ "
     "y,\\\"q\"\\\\ z,[],{\"k\":nul l},5 6,[\n7,\n8\n]]"s},
};

TEST(JsonLines, EachCaseIsLaidOutAlikeWholeAndInPieces) {
  for (const Case& c : kCompacted) {
    JsonLinesCompactor compactor;
    EXPECT_EQ(laid_out(compactor, {c.in}), c.out) << c.name;
    expect_same_in_pieces<JsonLinesCompactor>(c.in, c.out, c.name);
  }
}

// Compact JSON and its two-space layout, both made by
//   node -e 'for (const v of values) console.log(JSON.stringify(v), JSON.stringify(v, null, 2))'
// over the values named (the deep one: 18 levels, arrays and objects in turn,
// around 1), so the layout is JSON.stringify's own, not what we think it is.
const std::vector<Case> kIndented = {
    {"empties", R"j({"a":[],"b":{},"c":[[]],"d":[{}],"e":{"f":{}}})j",
     R"j({
  "a": [],
  "b": {},
  "c": [
    []
  ],
  "d": [
    {}
  ],
  "e": {
    "f": {}
  }
})j"},
    {"root array of arrays", R"j([[1,2],[],[[3]],{"a":[4]}])j",
     R"j([
  [
    1,
    2
  ],
  [],
  [
    [
      3
    ]
  ],
  {
    "a": [
      4
    ]
  }
])j"},
    {"escapes before a quote", R"j({"s":"a\"[,]\\","t":["x\\","\"]"],"u":"\\\\\""})j",
     R"j({
  "s": "a\"[,]\\",
  "t": [
    "x\\",
    "\"]"
  ],
  "u": "\\\\\""
})j"},
    {"unicode", R"j({"name":"Prüfe ✓ 😀","sep":" ","ctl":"\u0001\t"})j",
     R"j({
  "name": "Prüfe ✓ 😀",
  "sep": " ",
  "ctl": "\u0001\t"
})j"},
    {"numbers and literals", R"j([-1.5e+300,0,1e-7,true,false,null,12345678901234567000])j",
     R"j([
  -1.5e+300,
  0,
  1e-7,
  true,
  false,
  null,
  12345678901234567000
])j"},
    {"strings holding brackets, commas and line breaks",
     R"j({"a":["[","]",",","{","}",":","x\ny","{\"k\":[1,2]}"],":":"::","":""})j",
     R"j({
  "a": [
    "[",
    "]",
    ",",
    "{",
    "}",
    ":",
    "x\ny",
    "{\"k\":[1,2]}"
  ],
  ":": "::",
  "": ""
})j"},
    {"nested objects", R"j({"a":{"b":{"c":[1,{"d":[]},"e"]}},"z":1})j",
     R"j({
  "a": {
    "b": {
      "c": [
        1,
        {
          "d": []
        },
        "e"
      ]
    }
  },
  "z": 1
})j"},
    {"deeper than the fixed indent", R"j({"k":[{"k":[{"k":[{"k":[{"k":[{"k":[{"k":[{"k":[{"k":[1]}]}]}]}]}]}]}]}]})j",
     R"j({
  "k": [
    {
      "k": [
        {
          "k": [
            {
              "k": [
                {
                  "k": [
                    {
                      "k": [
                        {
                          "k": [
                            {
                              "k": [
                                {
                                  "k": [
                                    1
                                  ]
                                }
                              ]
                            }
                          ]
                        }
                      ]
                    }
                  ]
                }
              ]
            }
          ]
        }
      ]
    }
  ]
})j"},
    {"strings longer than sixteen bytes at a time",
     R"j({"long":["a string longer than thirty-two bytes, with \"escapes\" \\ in it and then some more text",1]})j",
     R"j({
  "long": [
    "a string longer than thirty-two bytes, with \"escapes\" \\ in it and then some more text",
    1
  ]
})j"},
    {"root string", R"j("just [a] string")j",
     R"j("just [a] string")j"},
    {"root number", R"j(42)j",
     R"j(42)j"},
    {"root null", R"j(null)j",
     R"j(null)j"},
    {"a company longer than a block", kCompanyCompact, kCompanyTwoSpace},
};

TEST(JsonIndent, EachCaseIsLaidOutAsTwoSpaceStringifyWholeAndInPieces) {
  for (const Case& c : kIndented) {
    JsonIndenter indenter;
    EXPECT_EQ(laid_out(indenter, {c.in}), c.out) << c.name;
    EXPECT_TRUE(indenter.complete()) << c.name;
    expect_same_in_pieces<JsonIndenter>(c.in, c.out, c.name);
  }
}

TEST(JsonIndent, WhiteSpaceOutsideStringsGoesBetweenAnythingButTwoWords) {
  const std::vector<Case> cases = {
      {"spaced out", " { \"a\" :\n [ 1 ,\t2 ] , \"b\" : { } }\n", "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}"},
      {"an empty array with space in it", "[ [ ] ]", "[\n  []\n]"},
      {"two words stay apart", "[1 2,tru\ne]", "[\n  1 2,\n  tru e\n]"},
      {"odd text longer than a block", kOddText,
       "[\n  [\n    1 2,\n    tru e,\n    3 4\n  ],\n  \"NUL \0 and bytes \x80\xff past 0x7f in a string long enough "
       "to cross a block\",\n  x\\ y,\n  \\\"q\"\\\\ z,\n  [],\n  {\n    \"k\": nul l\n  },\n  5 6,\n  [\n    7,\n    "
       "8\n  ]\n]"s},
  };
  for (const Case& c : cases) {
    JsonIndenter indenter;
    EXPECT_EQ(laid_out(indenter, {c.in}), c.out) << c.name;
    expect_same_in_pieces<JsonIndenter>(c.in, c.out, c.name);
  }
}

TEST(JsonIndent, ATextIsCompleteOnlyOutsideStringsWithEveryBracketClosedByItsOwnKind) {
  // The last two: a run of backslashes across the end of the first block,
  // odd (the quote after it is escaped) and even.
  const std::string string_in_block = R"({"a":")" + std::string(55, 'x');
  const struct {
    std::string text;
    bool complete;
  } cases[] = {
      {R"({"a":[1,{}]})", true},
      {R"("a \\")", true},
      {"7", true},
      {"", false},
      {"  \n", false},
      {R"({"a":[1,{}])", false},
      {R"({"a":"1}])", false},
      {R"("a \")", false},
      {R"({"a":1}})", false},
      {R"(]{"a":1})", false},
      {"[}", false},
      {R"({"a":[1}])", false},
      {string_in_block + R"(\\\\\"})", false},
      {string_in_block + R"(\\\\"})", true},
  };
  for (const auto& c : cases) {
    JsonIndenter indenter;
    laid_out(indenter, {c.text});
    EXPECT_EQ(indenter.complete(), c.complete) << c.text;
  }
}

// The two layouts meet: the lines of the two-space layout, with their line
// breaks taken out, are the compact text the page would send back.
TEST(JsonLayouts, TheLinesOfATwoSpaceTextAreItsCompactTextWithLineBreaks) {
  for (const Case& c : kIndented) {
    JsonLinesCompactor compactor;
    std::string lines = laid_out(compactor, {c.out});
    std::erase(lines, '\n');  // JSON.stringify escapes every line break inside strings
    EXPECT_EQ(lines, c.in) << c.name;
  }
}

}  // namespace
}  // namespace ormex
