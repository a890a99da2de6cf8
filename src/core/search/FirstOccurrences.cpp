#include "core/search/FirstOccurrences.h"

#include <algorithm>

namespace pelorin {

void FirstOccurrences::reset(qsizetype tabs)
{
    columnSize_ = std::size_t(tabs) * fieldsPerTab;
    places_.assign(columns * columnSize_, unknown);
    waiting_.clear();
}

void FirstOccurrences::setTab(qsizetype tab, const PreparedTexts &texts,
                              const std::array<qsizetype, fieldsPerTab> &fields)
{
    for (std::size_t field = 0; field < fieldsPerTab; ++field) {
        const std::size_t slot = std::size_t(tab) * fieldsPerTab + field;
        const qsizetype handle = fields[field];
        if (handle < 0)
            setPlaces(slot, absent);
        else if (!setField(slot, texts.narrowForm(handle)))
            waiting_.push_back({slot, handle});
    }
}

void FirstOccurrences::placeWaiting(const PreparedTexts &texts)
{
    std::erase_if(waiting_, [&](const WaitingField &waiting) {
        return setField(waiting.slot, texts.narrowForm(waiting.handle));
    });
}

void FirstOccurrences::setPlaces(std::size_t slot, Place place)
{
    for (int column = 0; column < columns; ++column)
        places_[std::size_t(column) * columnSize_ + slot] = place;
}

namespace {

// The table's columns are numbered as the character bits of a prepared text, so the bits tell
// which characters a text holds before it is read.
constexpr bool columnsFollowCharacterBits = [] {
    for (int byte = 0; byte < 128; ++byte) {
        const int column = FirstOccurrences::columnOf(char(byte));
        if (column >= 0 && PreparedTexts::characterBit(char32_t(byte)) != quint64(1) << column)
            return false;
    }
    return true;
}();
static_assert(columnsFollowCharacterBits);

// By byte: its column, or `columns` for a byte the table does not cover; and the flag a
// character after it gets.
struct ByteColumns {
    std::array<quint8, 256> column{};
    std::array<FirstOccurrences::Place, 256> flagAfter{};
};

constexpr ByteColumns byteColumns = [] {
    ByteColumns table;
    for (int byte = 0; byte < 256; ++byte) {
        const int column = FirstOccurrences::columnOf(char(byte));
        table.column[std::size_t(byte)] = quint8(column < 0 ? FirstOccurrences::columns : column);
        table.flagAfter[std::size_t(byte)] =
            FuzzyMatcher::separatesParts(char32_t(byte)) ? FirstOccurrences::afterSeparator : 0;
    }
    return table;
}();

} // namespace

bool FirstOccurrences::setField(std::size_t slot, const PreparedText &text)
{
    // A text waiting to be prepared has no narrow form yet.
    if (!text.narrow)
        return false;
    // Past the stored positions a character is unknown rather than absent. One more place
    // takes the characters the table does not cover.
    std::array<Place, columns + 1> places;
    places.fill(text.length <= farthestStored + 1 ? absent : unknown);
    // Every field of every tab is read here whenever the tab list changes. From the back, each
    // place is simply written: the first occurrence is written last, and no test can be
    // guessed wrong.
    const auto *bytes = reinterpret_cast<const quint8 *>(text.narrow);
    for (qsizetype at = std::min(text.length, farthestStored + 1) - 1; at >= 0; --at) {
        const quint8 before = at > 0 ? bytes[at - 1] : 0;
        places[byteColumns.column[bytes[at]]] = Place(at) | byteColumns.flagAfter[before];
    }
    for (int column = 0; column < columns; ++column)
        places_[std::size_t(column) * columnSize_ + slot] = places[std::size_t(column)];
    return true;
}

} // namespace pelorin
