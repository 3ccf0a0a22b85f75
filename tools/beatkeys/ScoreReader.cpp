#include "ScoreReader.h"

#include "FrameLoop.h"
#include "Printable.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>

namespace beatkeys {
namespace {

const int64_t kLastRow = static_cast<int64_t>(kEndRow);

struct Pattern {
    int64_t lengthRows = 0;
    std::vector<Hit> hits; // rows relative to the pattern's start, within its length
};

// Numbers stay within a million, so that sums and products of a few of them
// are exact in 64 bits.
bool ParseInt(const std::string& text, int64_t* out) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || value < -1000000 || value > 1000000) {
        return false;
    }
    *out = value;
    return true;
}

class Parser {
  public:
    Parser(const std::string& fileName, Score* score, std::string* error)
        : mFileName(fileName), mScore(score), mError(error) {}

    bool Run(const std::string& text);

  private:
    bool Fail(const std::string& message, int line) {
        *mError = mFileName + ":" + std::to_string(line) + ": " + message;
        return false;
    }
    bool Fail(const std::string& message) { return Fail(message, mLine); }
    // Names quoted in messages may be any bytes at all.
    static std::string Quoted(const std::string& name) {
        return "'" + platform::Printable(name) + "'";
    }

    bool Line(const std::vector<std::string>& words);
    bool Play(const std::vector<std::string>& words);
    bool Add(int64_t row, int instrument);
    int Instrument(const std::string& name);

    std::string mFileName;
    Score* mScore;
    std::string* mError;
    int mLine = 0;
    std::map<std::string, Pattern> mPatterns;
    std::map<std::string, int> mInstruments;
    Pattern* mOpen = nullptr; // the pattern being read, between "pattern" and "end"
    std::string mOpenName;
    int mOpenLine = 0;
    size_t mHeld = 0; // hits in every pattern and the arrangement
};

bool Parser::Run(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ++mLine;
        line.resize(std::min(line.size(), line.find('#')));
        std::istringstream wordsIn(line);
        std::vector<std::string> words;
        for (std::string w; wordsIn >> w;) {
            words.push_back(w);
        }
        if (!words.empty() && !Line(words)) {
            return false;
        }
    }
    if (mOpen) {
        return Fail("pattern " + Quoted(mOpenName) + " has no 'end'", mOpenLine);
    }
    return true;
}

bool Parser::Line(const std::vector<std::string>& w) {
    int64_t row = 0;
    if (w[0] == "pattern") {
        if (w.size() != 3 || mOpen) {
            return Fail("cannot read this line");
        }
        // Playing copies what a pattern holds when it is played; a name given
        // twice would let a pattern play an older self through another one.
        if (mPatterns.count(w[1])) {
            return Fail("pattern " + Quoted(w[1]) + " is defined twice");
        }
        Pattern p;
        if (!ParseInt(w[2], &p.lengthRows) || p.lengthRows <= 0) {
            return Fail("cannot read this line");
        }
        mOpen = &(mPatterns[w[1]] = p);
        mOpenName = w[1];
        mOpenLine = mLine;
    } else if (w[0] == "end") {
        if (!mOpen) {
            return Fail("cannot read this line");
        }
        mOpen = nullptr;
    } else if (w[0] == "hits" && mOpen) {
        // "hits INSTRUMENT STEP GRID [NOTE]"
        int64_t step = 0;
        if (w.size() < 4 || !ParseInt(w[2], &step) || step <= 0) {
            return Fail("cannot read this line");
        }
        const int instrument = Instrument(w[1]);
        for (size_t i = 0; i < w[3].size(); ++i) {
            if ((w[3][i] == 'x' || w[3][i] == 'o') &&
                !Add(static_cast<int64_t>(i) * step, instrument)) {
                return false;
            }
        }
    } else if (mOpen && w.size() >= 4 && ParseInt(w[0], &row)) {
        // "ROW INSTRUMENT NOTE LENGTH"
        return Add(row, Instrument(w[1]));
    } else if (w[0] == "play") {
        return Play(w);
    }
    return true;
}

// "play ROW PATTERN [times=N] [rows=N] [as=INSTRUMENT] [transpose=N]": copies
// the pattern's hits, shifted by ROW, into the open pattern or the arrangement.
// The hits of nested plays were copied when their pattern was read, so one
// level is enough.
bool Parser::Play(const std::vector<std::string>& w) {
    int64_t start = 0;
    if (w.size() < 3 || !ParseInt(w[1], &start)) {
        return Fail("cannot read this line");
    }
    const auto found = mPatterns.find(w[2]);
    if (found == mPatterns.end()) {
        return Fail("unknown pattern " + Quoted(w[2]));
    }
    if (&found->second == mOpen) {
        return Fail("pattern " + Quoted(w[2]) + " plays itself");
    }
    int64_t times = 1;
    int64_t rows = -1;
    int as = -1;
    for (size_t i = 3; i < w.size(); ++i) {
        const std::string& word = w[i];
        if (word.rfind("times=", 0) == 0 && (!ParseInt(word.substr(6), &times) || times < 1)) {
            return Fail("times must be a whole number within 1..1000000");
        }
        if (word.rfind("rows=", 0) == 0 && (!ParseInt(word.substr(5), &rows) || rows < 1)) {
            return Fail("rows must be a whole number within 1..1000000");
        }
        if (word.rfind("as=", 0) == 0 && word.size() > 3) {
            as = Instrument(word.substr(3));
        }
    }
    const Pattern& p = found->second;
    // A repeat that starts at or after rows=N adds nothing: leave it out, so
    // that neither the count below nor the loop pays for it.
    if (rows >= 0) {
        times = std::min(times, (rows + p.lengthRows - 1) / p.lengthRows);
    }
    if (!p.hits.empty() && static_cast<size_t>(times) > (kMaxHits - mHeld) / p.hits.size()) {
        return Fail("the score expands to more than " + std::to_string(kMaxHits) + " hits");
    }
    for (int64_t t = 0; t < times && !p.hits.empty(); ++t) {
        for (const Hit& h : p.hits) {
            const int64_t offset = t * p.lengthRows + h.row;
            if (rows >= 0 && offset >= rows) {
                continue;
            }
            if (!Add(start + offset, as >= 0 ? as : h.instrument)) {
                return false;
            }
        }
    }
    return true;
}

// One hit into the open pattern, or into the arrangement when none is open.
bool Parser::Add(int64_t row, int instrument) {
    if (mHeld >= kMaxHits) {
        return Fail("the score expands to more than " + std::to_string(kMaxHits) + " hits");
    }
    if (mOpen) {
        if (row < 0 || row >= mOpen->lengthRows) {
            return Fail("row " + std::to_string(row) + " is outside pattern " + Quoted(mOpenName) +
                        " (rows 0.." + std::to_string(mOpen->lengthRows - 1) + ")");
        }
        mOpen->hits.push_back({static_cast<int>(row), instrument});
    } else {
        if (row < 0 || row > kLastRow) {
            return Fail("row " + std::to_string(row) + " is outside the demo (rows 0.." +
                        std::to_string(kLastRow) + ")");
        }
        mScore->hits.push_back({static_cast<int>(row), instrument});
    }
    ++mHeld;
    return true;
}

int Parser::Instrument(const std::string& name) {
    const auto found = mInstruments.find(name);
    if (found != mInstruments.end()) {
        return found->second;
    }
    const int index = static_cast<int>(mScore->instruments.size());
    mScore->instruments.push_back(name);
    mInstruments[name] = index;
    return index;
}

} // namespace

bool ParseScore(const std::string& text, const std::string& fileName, Score* score,
                std::string* error) {
    *score = Score();
    Parser parser(fileName, score, error);
    return parser.Run(text);
}

} // namespace beatkeys
