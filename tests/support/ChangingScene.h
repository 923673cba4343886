#pragma once

#include "platform/window/Graphics.h"

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Elements that move, show, hide and change their texts over one another, as a game's do, in a
// 201 x 248 window: the changing picture a backend's partial repaints are checked against.
class ChangingScene {
public:
    static constexpr RECT kWhole{0, 0, 201, 248};

    ChangingScene(std::uint32_t seed, std::vector<std::string> texts) : random_(seed), texts_(std::move(texts))
    {
        for (int i = 0; i < 12; ++i) {
            int l = Pick(-10, 190), t = Pick(-10, 240);
            elements_.push_back({{l, t, l + Pick(1, 60), t + Pick(1, 40)},
                                 static_cast<TColor>(Pick(0, 0xFFFFFF)),
                                 i % 3 == 0 ? AnyText() : ""});
        }
    }

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    // One change to one element: a one-pixel step (the ball's), a jump (a paddle's after the
    // pointer), shown or hidden, or another text.
    void Change()
    {
        Element& e = elements_[static_cast<std::size_t>(Pick(0, static_cast<int>(elements_.size()) - 1))];
        switch (Pick(0, 3)) {
        case 0: {
            int dx = Pick(-1, 1), dy = Pick(-1, 1);
            e.box = {e.box.left + dx, e.box.top + dy, e.box.right + dx, e.box.bottom + dy};
            break;
        }
        case 1: {
            int w = e.box.right - e.box.left, h = e.box.bottom - e.box.top;
            int l = Pick(-20, 200), t = Pick(-20, 240);
            e.box = {l, t, l + w, t + h};
            break;
        }
        case 2:
            e.shown = !e.shown;
            break;
        default:
            if (!e.text.empty())
                e.text = AnyText();
            break;
        }
    }

    // Over black, each element shown: its fill, then its text in the opposite colour.
    void Paint(DrawList& list) const
    {
        AddFill(list, kWhole, kWhole, clBlack);
        for (const Element& e : elements_) {
            if (!e.shown)
                continue;
            RECT clip = IntersectRect(e.box, kWhole);
            AddFill(list, e.box, clip, e.colour);
            if (!e.text.empty()) {
                TFont font;
                font.Color = e.colour ^ 0xFFFFFF;
                font.Height = -11 - static_cast<int>(e.colour % 8);
                AddText(list, e.box, clip, font, e.text);
            }
        }
    }

    DrawList List() const
    {
        DrawList list;
        Paint(list);
        return list;
    }

private:
    struct Element {
        RECT box;
        TColor colour;
        std::string text;  // empty: a plain fill
        bool shown = true;
    };

    std::string AnyText() { return texts_[static_cast<std::size_t>(Pick(0, static_cast<int>(texts_.size()) - 1))]; }

    std::mt19937 random_;
    std::vector<std::string> texts_;
    std::vector<Element> elements_;
};
