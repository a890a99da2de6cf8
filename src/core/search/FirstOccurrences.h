#pragma once

#include "core/search/FuzzyMatcher.h"
#include "core/search/PreparedTexts.h"

#include <QtGlobal>
#include <array>
#include <vector>

namespace pelorin {

// Where each ASCII letter and digit first occurs in each field of a run of tabs, stored by
// character. A one-character query is the first keystroke of every search and the one most tabs
// match; its score in a field is fixed by that first place, so with this table it reads a byte
// per field instead of the field's text. A longer query learns the best score a field can give
// it, and skips a field that cannot beat one already matched. One byte per character, field and
// tab: 144 per tab.
class FirstOccurrences {
public:
    static constexpr std::size_t fieldsPerTab = 4; // title, address, account hint, details

    // A field's place for a character: its position, with afterSeparator set when the character
    // before it separates words or parts of an address; or one of the two codes.
    using Place = quint8;
    static constexpr Place absent = 0x7F; // not in the field, or no such field
    // Too far in to be stored, or the text is not prepared yet: ask the matcher.
    static constexpr Place unknown = 0x7E;
    static constexpr Place afterSeparator = 0x80;
    static constexpr qsizetype farthestStored = 0x7D;

    // Room for `tabs` tabs, every place unknown until set.
    void reset(qsizetype tabs);
    // Records the fields of the tab at `tab` (a handle into `texts`, or -1 for a field it lacks).
    // A text still waiting to be prepared stays unknown until placeWaiting() finds it prepared.
    void setTab(qsizetype tab, const PreparedTexts &texts,
                const std::array<qsizetype, fieldsPerTab> &fields);
    void placeWaiting(const PreparedTexts &texts);

    // The places of `character` (lower case), fieldsPerTab per tab in tab order; null for a
    // character the table does not cover.
    const Place *placesOf(char character) const
    {
        const int column = columnOf(character);
        return column < 0 ? nullptr : places_.data() + std::size_t(column) * columnSize_;
    }

    // What the matcher scores a one-character pattern with, at a place that is neither code.
    static qint64 score(Place place)
    {
        return FuzzyMatcher::contiguousScore(position(place), (place & afterSeparator) != 0, 1);
    }
    static qsizetype position(Place place) { return place & ~afterSeparator; }

    // The characters the table covers, each a column: letters, then digits.
    static constexpr int columns = 36;
    static constexpr int columnOf(char c)
    {
        if (c >= 'a' && c <= 'z')
            return c - 'a';
        if (c >= '0' && c <= '9')
            return 26 + (c - '0');
        return -1;
    }

private:
    void setPlaces(std::size_t slot, Place place);
    // False when the text has no narrow form yet.
    bool setField(std::size_t slot, const PreparedText &text);

    std::vector<Place> places_; // columns of columnSize_ places, one per character
    std::size_t columnSize_ = 0;
    struct WaitingField {
        std::size_t slot;
        qsizetype handle;
    };
    std::vector<WaitingField> waiting_;
};

} // namespace pelorin
