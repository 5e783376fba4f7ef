// The pointer areas of the panel, held against what the panel shows: a
// click on a key label gives that key, every area holds its key's label and
// covers the button it belongs to, and the edges are strict.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "core/MainLoop.h"
#include "display/FrontPanel.h"
#include "display/PanelLayout.h"
#include "platform/Framebuffer.h"
#include "platform/KeyCodes.h"
#include "support_fixture/Fixture.h"

namespace {

namespace layout = display::layout;

// A key label as the panel writes it ("F6", "AF1", "Alt F6", "CF8", "*", the
// arrows), with the cells it covers.
struct KeyLabel {
    std::string text;
    // The bytes the keyboard would deliver for this key, in the form in which HitTest reports
    // them.
    std::string keyCode;
    // True for the double arrows, which share their key code with the single ones.
    bool autoRepeat = false;
    std::vector<layout::Point> cellCentres;
};

// Accepts F1 to F10 only. F0, F11 and words such as FM-N give nothing.
std::optional<int> FunctionNumber(const std::string& word) {
    if (word.size() < 2 || word[0] != 'F') return std::nullopt;
    // Must come before the conversion: std::stoi would throw on "FM" and would read "F6x" as 6.
    // The cast is needed because std::isdigit is undefined for negative values.
    if (!std::all_of(word.begin() + 1, word.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    const int n = std::stoi(word.substr(1));
    if (n < 1 || n > 10) return std::nullopt;
    return n;
}

// What key a word of the panel names, if any.
std::optional<KeyLabel> Named(const std::string& word) {
    KeyLabel label{word, {}, false, {}};
    // The control characters 0x18 and 0x19 are the arrow glyphs of the panel's character set. One
    // arrow means a single step, two mean the repeating form of the same key.
    if (word == "*") {
        label.keyCode = "*";
    } else if (word == "\x18" || word == "\x18\x18") {
        label.keyCode = keys::kUp;
        label.autoRepeat = word.size() == 2;
    } else if (word == "\x19" || word == "\x19\x19") {
        label.keyCode = keys::kDown;
        label.autoRepeat = word.size() == 2;
    } else if (auto n = FunctionNumber(word)) {
        label.keyCode = keys::F(*n);
    } else if (word.size() > 1 && word[0] == 'A' && FunctionNumber(word.substr(1))) {
        // The prefix letter is cut off and the rest read as a plain function key, so AF10 becomes
        // Alt with 10.
        label.keyCode = keys::AltF(*FunctionNumber(word.substr(1)));
    } else if (word.size() > 1 && word[0] == 'C' && FunctionNumber(word.substr(1))) {
        label.keyCode = keys::CtrlF(*FunctionNumber(word.substr(1)));
    } else {
        // Any other word on the panel is ordinary text. "Alt" on its own ends here too and is
        // joined to its key word by KeyLabels.
        return std::nullopt;
    }
    return label;
}

// Rows and columns count from 1 and a cell is 8 by 16 pixels, so row 8, column 1 has its centre at
// 4, 120.
layout::Point CellCentre(int row, int col) { return {8 * (col - 1) + 4, 16 * (row - 1) + 8}; }

class HitAreas : public testing_support::HeadlessTest {
protected:
    // Draws the panel before each test, since the labels are read back from the screen and not
    // from a list.
    HitAreas() { display::DrawPanel(ctx); }

    // Every key label written in the button rows of the drawn panel. "Alt"
    // followed by a function key word is one label.
    std::vector<KeyLabel> KeyLabels() {
        std::vector<KeyLabel> labels;
        for (int row = 8; row <= 23; ++row) {
            // Declared inside the row loop, so an "Alt" at the end of one row cannot join a key
            // word on the next.
            std::optional<KeyLabel> alt;  // an "Alt" just before
            std::string word;
            int start = 0;
            // Closes the word collected so far and files it as a label if it names a key. It is
            // called at each blank and once at the end of the row.
            const auto flush = [&] {
                // Returning before the reset below keeps a waiting "Alt" alive across several
                // blanks.
                if (word.empty()) return;
                std::vector<layout::Point> cells;
                for (int col = start; col < start + static_cast<int>(word.size()); ++col)
                    cells.push_back(CellCentre(row, col));
                auto label = Named(word);
                // This has to be asked before the plain label, or the second half of "Alt F6"
                // would count as F6. The joined label keeps the cells of both words, so a click on
                // "Alt" is tested too.
                if (alt && FunctionNumber(word)) {
                    alt->text += " " + word;
                    alt->keyCode = keys::AltF(*FunctionNumber(word));
                    alt->cellCentres.insert(alt->cellCentres.end(), cells.begin(), cells.end());
                    labels.push_back(*alt);
                } else if (label) {
                    label->cellCentres = cells;
                    labels.push_back(*label);
                }
                // An "Alt" counts only for the word right after it. The reset comes before the
                // next line, which may set a new one.
                alt.reset();
                if (word == "Alt") alt = KeyLabel{word, {}, false, cells};
                word.clear();
            };
            for (int col = 1; col <= platform::Framebuffer::kCols; ++col) {
                // A cell that was not written separates words just as a blank does.
                const auto& cell = screen().CellAt(row, col);
                const char ch = cell.written ? static_cast<char>(cell.ch) : ' ';
                if (ch == ' ') {
                    flush();
                    continue;
                }
                if (word.empty()) start = col;
                word += ch;
            }
            // A word that reaches the last column has no blank after it to close it.
            flush();
        }
        return labels;
    }
};

// Key codes contain zero and control bytes. They are written as a backslash and the decimal value,
// Esc as \27, so that a failure message can be read.
std::string Describe(const std::string& keyCode) {
    std::string out;
    for (unsigned char c : keyCode)
        out += (c < 32 || c > 126) ? "\\" + std::to_string(c) : std::string(1, char(c));
    return out;
}

// The shape a button is drawn as, for the areas that stand for it.
struct Shape {
    int left, top, right, bottom;  // inclusive pixel bounds
};

// Looks among the buttons, then among the knobs. A knob is given as the square around its circle,
// so the corners of that square lie outside the knob itself.
std::optional<Shape> DrawnShape(layout::Button button) {
    for (const auto& b : layout::kButtons)
        if (b.button == button) return Shape{b.x, b.y, b.x + b.w, b.y + layout::kButtonHeight};
    for (const auto& k : layout::kKnobs)
        if (k.button == button)
            return Shape{k.centre.x - k.radius, k.centre.y - k.radius, k.centre.x + k.radius,
                         k.centre.y + k.radius};
    return std::nullopt;
}

TEST_F(HitAreas, EveryKeyLabelOnThePanelClicksAsItsKey) {
    const auto labels = KeyLabels();
    // One for each area: the key words of the buttons and knobs, both halves
    // of the split buttons, the four arrows.
    ASSERT_EQ(labels.size(), 29u);
    for (const auto& label : labels) {
        SCOPED_TRACE(label.text);
        for (const auto& p : label.cellCentres) {
            // The centre of each character cell is clicked, so an area that covers only part of a
            // label fails.
            const auto hit = core::HitTest(p.x, p.y);
            // Stops here on a miss, because the next two lines read the hit.
            ASSERT_TRUE(hit) << "no area at " << p.x << "," << p.y;
            EXPECT_EQ(Describe(hit->keyCode), Describe(label.keyCode)) << p.x << "," << p.y;
            EXPECT_EQ(hit->autoRepeat, label.autoRepeat) << p.x << "," << p.y;
        }
    }
}

TEST_F(HitAreas, EveryAreaHoldsItsKeyLabelAndNoOther) {
    const auto labels = KeyLabels();
    // The reverse of the test above: it starts from the areas, and so finds an area that stands
    // over no label or over a foreign one.
    for (const auto& hitArea : layout::kHitAreas) {
        const std::string key = hitArea.key.Text();
        SCOPED_TRACE(Describe(key));
        int own = 0;
        for (const auto& label : labels) {
            for (const auto& p : label.cellCentres) {
                if (!hitArea.area.Contains(p.x, p.y)) continue;
                EXPECT_EQ(Describe(label.keyCode), Describe(key)) << label.text << " lies in the area";
                EXPECT_EQ(label.autoRepeat, hitArea.autoRepeat) << label.text;
                ++own;
            }
        }
        // Without this count an area that contains no label at all would pass, as the checks in
        // the loop would not run.
        EXPECT_GT(own, 0) << "the area shows no label of its key";
    }
}

TEST_F(HitAreas, CoverTheButtonsTheyBelongTo) {
    for (const auto& hitArea : layout::kHitAreas) {
        const auto shape = DrawnShape(hitArea.button);
        ASSERT_TRUE(shape);
        // The edges themselves do not belong to an area, so left + 1 and right - 1 are its
        // outermost pixels, and those are compared with the shape.
        const auto& a = hitArea.area;
        SCOPED_TRACE(testing::Message() << Describe(hitArea.key.Text()) << " " << a.left << "," << a.top);
        // Never more than a few pixels beside the button.
        EXPECT_GE(a.left + 1, shape->left - 3);
        EXPECT_LE(a.right - 1, shape->right + 3);
        EXPECT_GE(a.top + 1, shape->top - 3);
        EXPECT_LE(a.bottom - 1, shape->bottom + 3);
    }

    // Together a button's areas take nearly all of its black face.
    std::vector<layout::Button> buttons;
    for (const auto& b : layout::kButtons) buttons.push_back(b.button);
    for (const auto& k : layout::kKnobs) buttons.push_back(k.button);
    for (const layout::Button button : buttons) {
        // The button comes from the two lists that DrawnShape searches, so there is a shape to
        // read.
        const Shape shape = *DrawnShape(button);
        int face = 0;
        int covered = 0;
        for (int y = shape.top; y <= shape.bottom; ++y) {
            for (int x = shape.left; x <= shape.right; ++x) {
                // Only black pixels count as face, which leaves out lettering and anything else in
                // another colour.
                if (screen().Pixel(x, y) != 0) continue;
                ++face;
                for (const auto& hitArea : layout::kHitAreas)
                    if (hitArea.button == button && hitArea.area.Contains(x, y)) ++covered;
            }
        }
        SCOPED_TRACE(testing::Message() << "button at " << shape.left << "," << shape.top);
        ASSERT_GT(face, 0);
        // These two buttons do nothing when clicked, so no area may lie on them.
        const bool dead = button == layout::Button::Spare || button == layout::Button::TimeDate;
        if (dead) {
            EXPECT_EQ(covered, 0);
        } else {
            // Multiplying first matters in whole numbers: for 1000 pixels this asks for 800,
            // whereas 8 / 10 alone would be 0. The count adds one for each area over a pixel,
            // which is right only while areas do not overlap, as the next test requires.
            EXPECT_GE(covered, face * 8 / 10) << covered << " of " << face << " pixels";
        }
    }
}

TEST(HitAreaTable, NoTwoAreasOverlap) {
    for (int y = 0; y < platform::Framebuffer::kHeight; ++y) {
        for (int x = 0; x < platform::Framebuffer::kWidth; ++x) {
            int n = 0;
            // Contains gives true or false, which adds 1 or 0. With two areas over one pixel, the
            // key clicked would depend on the order of the table.
            for (const auto& hitArea : layout::kHitAreas) n += hitArea.area.Contains(x, y);
            ASSERT_LE(n, 1) << x << "," << y;
        }
    }
}

TEST(HitAreaTable, EdgesAreStrictOnAllFourSides) {
    for (const auto& hitArea : layout::kHitAreas) {
        const auto& a = hitArea.area;
        const std::string key = hitArea.key.Text();
        // Each edge is probed at the middle of the other direction, well away from the corners, so
        // a wrong result points to that one edge.
        const int midX = (a.left + a.right) / 2;
        const int midY = (a.top + a.bottom) / 2;
        SCOPED_TRACE(testing::Message() << Describe(key) << " " << a.left << "," << a.top);
        // The repeat flag is compared as well, since single and double arrows have the same key
        // code. A hit on a neighbouring area counts as a miss.
        const auto isThis = [&](int x, int y) {
            const auto hit = core::HitTest(x, y);
            return hit && hit->keyCode == key && hit->autoRepeat == hitArea.autoRepeat;
        };
        // With left 100 and right 140, columns 101 to 139 belong to the area, and 100 and 140 do
        // not.
        EXPECT_FALSE(isThis(a.left, midY));
        EXPECT_TRUE(isThis(a.left + 1, midY));
        EXPECT_TRUE(isThis(a.right - 1, midY));
        EXPECT_FALSE(isThis(a.right, midY));
        EXPECT_FALSE(isThis(midX, a.top));
        EXPECT_TRUE(isThis(midX, a.top + 1));
        EXPECT_TRUE(isThis(midX, a.bottom - 1));
        EXPECT_FALSE(isThis(midX, a.bottom));
    }
}

}  // namespace
