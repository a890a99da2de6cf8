#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

namespace pelorin {

// One text lower-cased and split into user-perceived characters (extended grapheme clusters),
// as the matcher compares them. A view into a PreparedTexts store; valid while the store lives
// and is not added to.
struct PreparedText {
    // Texts whose characters are all single ASCII code points: one byte per character.
    const char *ascii = nullptr;
    // Every text once prepared: one byte per character, the character itself where it is a
    // single ASCII code point and nonAscii elsewhere. All an ASCII pattern needs to match it:
    // none of its characters equals a nonAscii byte. The same bytes as `ascii` when that is set.
    // Followed by at least narrowSlack readable bytes of no meaning, so a matcher may read it
    // in whole blocks.
    const char *narrow = nullptr;
    // Other texts (and every pattern): one symbol per character. A single-code-point character
    // (in canonical decomposition) is that code point; a longer one is a hash with the top bit
    // set, confirmed against its code points on a hit.
    const char32_t *symbols = nullptr;
    const quint32 *clusterStarts = nullptr; // length + 1 offsets into codePoints
    const char32_t *codePoints = nullptr;
    qsizetype length = 0; // in characters
    // One bit per character class present; a text lacking a pattern's bit cannot match it.
    quint64 characterMask = 0;

    static constexpr char nonAscii = char(0x80);
    static constexpr qsizetype narrowSlack = 64;

    bool sameCharacter(qsizetype index, const PreparedText &other, qsizetype otherIndex) const;
};

// Stores many prepared texts in a few shared buffers, so preparing thousands of tab fields
// costs a few allocations and matching walks contiguous memory.
class PreparedTexts {
public:
    enum class Forms {
        compact,     // ASCII bytes when possible, symbols otherwise
        withSymbols, // symbols always, plus ASCII bytes when possible (patterns)
        // ASCII bytes when possible; any other text waits, matching nothing, until prepareFor()
        // a pattern it may match. Most patterns rule most such texts out by their characters.
        onDemand,
    };

    // Returns the handle of the prepared text.
    qsizetype add(const QString &text, Forms forms = Forms::compact);
    PreparedText operator[](qsizetype handle) const
    {
        PreparedText text = narrowForm(handle);
        const OtherForms &forms = otherForms_[std::size_t(handle)];
        if (forms.ascii)
            text.ascii = text.narrow;
        if (forms.symbolStart >= 0) {
            text.symbols = symbols_.data() + forms.symbolStart;
            text.clusterStarts = clusterStarts_.data() + forms.clusterStart;
            text.codePoints = codePoints_.data();
        }
        return text;
    }
    // The text with its narrow form only: all an ASCII pattern reads.
    PreparedText narrowForm(qsizetype handle) const
    {
        const Entry &entry = entries_[std::size_t(handle)];
        PreparedText text;
        text.length = entry.length;
        text.characterMask = entry.mask;
        if (entry.narrowStart >= 0)
            text.narrow = narrow_.data() + entry.narrowStart;
        return text;
    }
    // False when the text surely does not match `pattern`: it is shorter or lacks one of its
    // characters. Most texts are ruled out so, without a call to the matcher.
    bool mayMatch(qsizetype handle, const PreparedText &pattern) const
    {
        const Entry &entry = entries_[std::size_t(handle)];
        return entry.length >= pattern.length && (pattern.characterMask & ~entry.mask) == 0;
    }
    // Prepares the waiting texts that may match `pattern`, judged by its characters and, for
    // an ASCII pattern, their order.
    void prepareFor(const PreparedText &pattern);
    bool waitsFor(quint64 patternMask) const;
    qsizetype size() const { return qsizetype(entries_.size()); }
    // Room for `texts` texts of `characters` UTF-16 code units in all.
    void reserve(qsizetype texts, qsizetype characters);

    // Letters and digits get a bit each; everything else shares the rest by hash.
    static constexpr quint64 characterBit(char32_t symbol)
    {
        if (symbol >= U'a' && symbol <= U'z')
            return quint64(1) << (symbol - U'a');
        if (symbol >= U'0' && symbol <= U'9')
            return quint64(1) << (26 + symbol - U'0');
        return quint64(1) << (36 + (quint32(symbol) * 2654435761u >> 16) % 28);
    }

private:
    // A text in two parts: what every query reads (an ASCII one reads nothing else), kept
    // small and apart so a query over thousands of texts reads less memory, and the rest.
    struct Entry {
        quint64 mask = 0;
        qsizetype length = 0;
        qsizetype narrowStart = -1; // into narrow_
    };
    struct OtherForms {
        qsizetype symbolStart = -1;
        qsizetype clusterStart = -1;
        bool ascii = false;
    };

    // Makes room for a narrow form of `size` bytes before the slack; returns where it starts.
    std::size_t appendNarrow(std::size_t size);
    bool addAscii(const QString &text, Entry &entry, OtherForms &forms);
    void addSymbols(const QString &text, Entry &entry, OtherForms &forms);
    void appendDecomposed(QStringView cluster);
    // `single`: the cluster's code point when it has one only, else 0.
    void appendNormalized(QStringView cluster, char32_t single);

    struct Waiting {
        qsizetype handle;
        QString text;
        std::string skeleton; // the ASCII characters it may hold once prepared, in order
    };

    std::string narrow_; // the narrow forms, then PreparedText::narrowSlack bytes
    std::u32string symbols_;
    std::vector<quint32> clusterStarts_;
    std::u32string codePoints_;
    std::vector<Entry> entries_;
    std::vector<OtherForms> otherForms_; // by handle, as entries_
    std::vector<Waiting> waiting_;
    QHash<char32_t, std::u32string> decompositions_; // of single precomposed code points
    QHash<char32_t, int> asciiImages_;               // of code points that decompose
    std::u16string lowered_;                         // the text being prepared, lower-cased
};

} // namespace pelorin
