#include "core/search/FirstOccurrences.h"

#include <algorithm>

namespace pelorin {

void FirstOccurrences::reset(qsizetype tabs)
{
    columnSize_ = std::size_t(tabs * fieldsPerTab);
    places_.assign(columns * columnSize_, unknown);
    waiting_.clear();
}

void FirstOccurrences::setTab(qsizetype tab, const PreparedTexts &texts,
                              const std::array<qsizetype, fieldsPerTab> &fields)
{
    for (qsizetype field = 0; field < fieldsPerTab; ++field) {
        const std::size_t slot = std::size_t(tab * fieldsPerTab + field);
        const qsizetype handle = fields[std::size_t(field)];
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

bool FirstOccurrences::setField(std::size_t slot, const PreparedText &text)
{
    // A text waiting to be prepared has no narrow form yet.
    if (!text.narrow)
        return false;
    // Past the stored positions a character is unknown rather than absent.
    setPlaces(slot, text.length <= farthestStored + 1 ? absent : unknown);
    std::array<bool, columns> seen{};
    const qsizetype stored = std::min(text.length, farthestStored + 1);
    for (qsizetype at = 0; at < stored; ++at) {
        const int column = columnOf(text.narrow[at]);
        if (column < 0 || seen[std::size_t(column)])
            continue;
        seen[std::size_t(column)] = true;
        const bool separated =
            at > 0 && FuzzyMatcher::separatesParts(char32_t(quint8(text.narrow[at - 1])));
        places_[std::size_t(column) * columnSize_ + slot] =
            Place(at) | (separated ? afterSeparator : 0);
    }
    return true;
}

} // namespace pelorin
