#include "identity/double_metaphone.h"

#include <cstddef>
#include <initializer_list>

namespace tessel {
namespace {

using Pos = std::ptrdiff_t;

constexpr std::size_t kMaxKeyLength = 32;
// The name is read as if followed by this many spaces, so that rules looking
// past the last letter see blanks ("VAN ", "IER ").
constexpr Pos kPadding = 5;
// What a position before the name or past the padding holds. It equals no
// letter and no space; a NUL byte inside the name behaves the same, which is
// right, as it is no letter either.
constexpr char kNoChar = '\0';
constexpr unsigned char kCCedilla = 0xC7;  // Windows-1252 upper-case Ç
constexpr unsigned char kNTilde = 0xD1;    // Windows-1252 upper-case Ñ

// A key under construction: fixed storage, so encoding allocates nothing per
// letter. Text beyond the maximum length is dropped as it is appended, which
// gives the same result as cutting the finished key.
class KeyBuffer {
 public:
  void Append(std::string_view text) {
    for (char c : text) {
      if (length_ == kMaxKeyLength) return;
      text_[length_++] = c;
    }
  }
  [[nodiscard]] bool Full() const { return length_ == kMaxKeyLength; }
  [[nodiscard]] std::string_view View() const { return {text_, length_}; }

 private:
  char text_[kMaxKeyLength] = {};
  std::size_t length_ = 0;
};

// One encoding run over one name. Positions are those of the working copy:
// the name upper-cased (a-z only) and followed by the padding. The copy is
// never materialised; CharAt computes each character from the name.
class Encoder {
 public:
  explicit Encoder(std::string_view name)
      : name_(name), length_(static_cast<Pos>(name.size())), last_(length_ - 1),
        slavo_germanic_(ComputeSlavoGermanic()) {}

  void Encode();
  [[nodiscard]] std::string_view Primary() const { return primary_.View(); }
  [[nodiscard]] std::string_view Alternate() const { return alternate_.View(); }

 private:
  [[nodiscard]] char CharAt(Pos p) const {
    if (p < 0) return kNoChar;
    if (p < length_) {
      const char c = name_[static_cast<std::size_t>(p)];
      return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (p < length_ + kPadding) return ' ';
    return kNoChar;
  }
  [[nodiscard]] bool Is(Pos p, char c) const { return CharAt(p) == c; }
  // True when the working copy holds exactly `text` from p on; false for p < 0.
  [[nodiscard]] bool At(Pos p, std::string_view text) const {
    if (p < 0) return false;
    for (char c : text) {
      if (CharAt(p++) != c) return false;
    }
    return true;
  }
  [[nodiscard]] bool AtAny(Pos p, std::initializer_list<std::string_view> texts) const {
    for (std::string_view text : texts) {
      if (At(p, text)) return true;
    }
    return false;
  }
  [[nodiscard]] bool IsVowel(Pos p) const {
    switch (CharAt(p)) {
      case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
        return true;
      default:
        return false;
    }
  }
  // Names of Slavic or Germanic origin take different rules in places.
  [[nodiscard]] bool ComputeSlavoGermanic() const {
    for (Pos p = 0; p < length_; ++p) {
      const char c = CharAt(p);
      if (c == 'W' || c == 'K' || (c == 'C' && Is(p + 1, 'Z'))) return true;
    }
    return false;
  }

  void Add(std::string_view both) {
    primary_.Append(both);
    alternate_.Append(both);
  }
  void Add(std::string_view primary, std::string_view alternate) {
    primary_.Append(primary);
    alternate_.Append(alternate);
  }

  // Each encodes the letter at i and returns the next position to visit.
  Pos EncodeAt(Pos i);
  Pos EncodeC(Pos i);
  Pos EncodeCh(Pos i);
  Pos EncodeD(Pos i);
  Pos EncodeG(Pos i);
  Pos EncodeGh(Pos i);
  Pos EncodeGn(Pos i);
  Pos EncodeH(Pos i);
  Pos EncodeJ(Pos i);
  Pos EncodeL(Pos i);
  Pos EncodeM(Pos i);
  Pos EncodeP(Pos i);
  Pos EncodeR(Pos i);
  Pos EncodeS(Pos i);
  Pos EncodeSc(Pos i);
  Pos EncodeT(Pos i);
  Pos EncodeW(Pos i);
  Pos EncodeX(Pos i);
  Pos EncodeZ(Pos i);
  // A letter that adds `code` and swallows its own double.
  Pos Simple(Pos i, char letter, std::string_view code) {
    Add(code);
    return Is(i + 1, letter) ? i + 2 : i + 1;
  }

  std::string_view name_;
  Pos length_;
  Pos last_;
  bool slavo_germanic_;
  KeyBuffer primary_;
  KeyBuffer alternate_;
};

void Encoder::Encode() {
  Pos i = 0;
  // Silent first letter.
  if (AtAny(0, {"GN", "KN", "PN", "WR", "PS"})) i = 1;
  // Initial X sounds as S (Xavier).
  if (Is(0, 'X')) {
    Add("S");
    i += 1;
  }
  while (i < length_ && !(primary_.Full() && alternate_.Full())) {
    i = EncodeAt(i);
  }
}

Pos Encoder::EncodeAt(Pos i) {
  switch (static_cast<unsigned char>(CharAt(i))) {
    case 'A': case 'E': case 'I': case 'O': case 'U': case 'Y':
      if (i == 0) Add("A");
      return i + 1;
    case 'B': return Simple(i, 'B', "P");
    case kCCedilla:
      Add("S");
      return i + 1;
    case 'C': return EncodeC(i);
    case 'D': return EncodeD(i);
    case 'F': return Simple(i, 'F', "F");
    case 'G': return EncodeG(i);
    case 'H': return EncodeH(i);
    case 'J': return EncodeJ(i);
    case 'K': return Simple(i, 'K', "K");
    case 'L': return EncodeL(i);
    case 'M': return EncodeM(i);
    case 'N': return Simple(i, 'N', "N");
    case kNTilde:
      Add("N");
      return i + 1;
    case 'P': return EncodeP(i);
    case 'Q': return Simple(i, 'Q', "K");
    case 'R': return EncodeR(i);
    case 'S': return EncodeS(i);
    case 'T': return EncodeT(i);
    case 'V': return Simple(i, 'V', "F");
    case 'W': return EncodeW(i);
    case 'X': return EncodeX(i);
    case 'Z': return EncodeZ(i);
    default:  // digits, punctuation, spaces, other accented letters
      return i + 1;
  }
}

Pos Encoder::EncodeC(Pos i) {
  // Germanic "ACH" (Bacher, Macher) is hard.
  if (i > 1 && !IsVowel(i - 2) && At(i - 1, "ACH") && !Is(i + 2, 'I') &&
      (!Is(i + 2, 'E') || AtAny(i - 2, {"BACHER", "MACHER"}))) {
    Add("K");
    return i + 2;
  }
  if (i == 0 && At(0, "CAESAR")) {
    Add("S");
    return i + 2;
  }
  if (At(i, "CHIA")) {  // Chianti
    Add("K");
    return i + 2;
  }
  if (At(i, "CH")) return EncodeCh(i);
  if (At(i, "CZ") && !At(i - 2, "WICZ")) {  // Czerny
    Add("S", "X");
    return i + 2;
  }
  if (At(i + 1, "CIA")) {  // Focaccia
    Add("X");
    return i + 3;
  }
  if (At(i, "CC") && !(i == 1 && Is(0, 'M'))) {  // not McC...
    if (AtAny(i + 2, {"I", "E", "H"}) && !At(i + 2, "HU")) {
      // Accident, Succeed sound KS; Bacci sounds X.
      if ((i == 1 && Is(0, 'A')) || AtAny(i - 1, {"UCCEE", "UCCES"})) {
        Add("KS");
      } else {
        Add("X");
      }
      return i + 3;
    }
    Add("K");
    return i + 2;
  }
  if (AtAny(i, {"CK", "CG", "CQ"})) {
    Add("K");
    return i + 2;
  }
  if (AtAny(i, {"CI", "CE", "CY"})) {
    if (AtAny(i, {"CIO", "CIE", "CIA"})) {  // Italian
      Add("S", "X");
    } else {
      Add("S");
    }
    return i + 2;
  }
  Add("K");
  if (AtAny(i + 1, {" C", " Q", " G"})) return i + 3;  // Mac Caffrey
  if (AtAny(i + 1, {"C", "K", "Q"}) && !AtAny(i + 1, {"CE", "CI"})) return i + 2;
  return i + 1;
}

Pos Encoder::EncodeCh(Pos i) {
  if (i > 0 && At(i, "CHAE")) {  // Michael
    Add("K", "X");
    return i + 2;
  }
  // Greek roots at the start: Character, Charisma, Chorus, Chemistry.
  if (i == 0 &&
      (AtAny(i + 1, {"HARAC", "HARIS"}) || AtAny(i + 1, {"HOR", "HYM", "HIA", "HEM"})) &&
      !At(0, "CHORE")) {
    Add("K");
    return i + 2;
  }
  if (AtAny(0, {"VAN ", "VON "}) || At(0, "SCH") ||
      AtAny(i - 2, {"ORCHES", "ARCHIT", "ORCHID"}) || AtAny(i + 2, {"T", "S"}) ||
      ((AtAny(i - 1, {"A", "O", "U", "E"}) || i == 0) &&
       AtAny(i + 2, {"L", "R", "N", "M", "B", "H", "F", "V", "W", " "}))) {
    Add("K");
  } else if (i > 0) {
    if (At(0, "MC")) {  // McHugh
      Add("K");
    } else {
      Add("X", "K");
    }
  } else {
    Add("X");
  }
  return i + 2;
}

Pos Encoder::EncodeD(Pos i) {
  if (At(i, "DG")) {
    if (AtAny(i + 2, {"I", "E", "Y"})) {  // Edge
      Add("J");
      return i + 3;
    }
    Add("TK");  // Edgar
    return i + 2;
  }
  if (AtAny(i, {"DT", "DD"})) {
    Add("T");
    return i + 2;
  }
  Add("T");
  return i + 1;
}

Pos Encoder::EncodeG(Pos i) {
  if (Is(i + 1, 'H')) return EncodeGh(i);
  if (Is(i + 1, 'N')) return EncodeGn(i);
  if (At(i + 1, "LI") && !slavo_germanic_) {  // Tagliaro
    Add("KL", "L");
    return i + 2;
  }
  // Soft or hard at the start: Gerald, Gyles.
  if (i == 0 && (Is(1, 'Y') || AtAny(1, {"ES", "EP", "EB", "EL", "EY", "IB", "IL", "IN",
                                         "IE", "EI", "ER"}))) {
    Add("K", "J");
    return i + 2;
  }
  if ((At(i + 1, "ER") || Is(i + 1, 'Y')) && !AtAny(0, {"DANGER", "RANGER", "MANGER"}) &&
      !AtAny(i - 1, {"E", "I"}) && !AtAny(i - 1, {"RGY", "OGY"})) {
    Add("K", "J");
    return i + 2;
  }
  // Italian and Germanic before E, I, Y: Biaggi, Rogier.
  if (AtAny(i + 1, {"E", "I", "Y"}) || AtAny(i - 1, {"AGGI", "OGGI"})) {
    if (AtAny(0, {"VAN ", "VON "}) || At(0, "SCH") || At(i + 1, "ET")) {
      Add("K");
    } else if (At(i + 1, "IER ")) {
      Add("J");
    } else {
      Add("J", "K");
    }
    return i + 2;
  }
  return Simple(i, 'G', "K");
}

Pos Encoder::EncodeGh(Pos i) {
  if (i > 0 && !IsVowel(i - 1)) {
    Add("K");
    return i + 2;
  }
  if (i == 0) {  // Ghislane, Ghiradelli
    Add(Is(2, 'I') ? "J" : "K");
    return i + 2;
  }
  // Silent after B, H, D: Hugh, Bough, Broughton.
  if ((i > 1 && AtAny(i - 2, {"B", "H", "D"})) || (i > 2 && AtAny(i - 3, {"B", "H", "D"})) ||
      (i > 3 && AtAny(i - 4, {"B", "H"}))) {
    return i + 2;
  }
  // Laugh, Tough sound F.
  if (i > 2 && Is(i - 1, 'U') && AtAny(i - 3, {"C", "G", "L", "R", "T"})) {
    Add("F");
  } else if (i > 0 && !Is(i - 1, 'I')) {
    Add("K");
  }
  return i + 2;
}

Pos Encoder::EncodeGn(Pos i) {
  if (i == 1 && IsVowel(0) && !slavo_germanic_) {  // Agnes
    Add("KN", "N");
  } else if (!At(i + 2, "EY") && !Is(i + 1, 'Y') && !slavo_germanic_) {
    Add("N", "KN");
  } else {
    Add("KN");
  }
  return i + 2;
}

Pos Encoder::EncodeH(Pos i) {
  // Only sounded between vowels or before a vowel at the start.
  if ((i == 0 || IsVowel(i - 1)) && IsVowel(i + 1)) {
    Add("H");
    return i + 2;
  }
  return i + 1;
}

Pos Encoder::EncodeJ(Pos i) {
  // Spanish: Jose, San Jacinto.
  if (At(i, "JOSE") || At(0, "SAN ")) {
    if ((i == 0 && Is(i + 4, ' ')) || At(0, "SAN ")) {
      Add("H");
    } else {
      Add("J", "H");
    }
    return i + 1;
  }
  if (i == 0) {  // Yankelovich / Jankelowicz
    Add("J", "A");
  } else if (IsVowel(i - 1) && !slavo_germanic_ && (Is(i + 1, 'A') || Is(i + 1, 'O'))) {
    Add("J", "H");  // Spanish pronunciation of "bajador"
  } else if (i == last_) {
    Add("J", "");
  } else if (!AtAny(i + 1, {"L", "T", "K", "S", "N", "M", "B", "Z"}) &&
             !AtAny(i - 1, {"S", "K", "L"})) {
    Add("J");
  }
  return Is(i + 1, 'J') ? i + 2 : i + 1;
}

Pos Encoder::EncodeL(Pos i) {
  if (!Is(i + 1, 'L')) {
    Add("L");
    return i + 1;
  }
  // Spanish: Cabrillo, Gallegos, where LL is silent in the alternate.
  if ((i == length_ - 3 && AtAny(i - 1, {"ILLO", "ILLA", "ALLE"})) ||
      ((AtAny(last_ - 1, {"AS", "OS"}) || AtAny(last_, {"A", "O"})) && At(i - 1, "ALLE"))) {
    Add("L", "");
  } else {
    Add("L");
  }
  return i + 2;
}

Pos Encoder::EncodeM(Pos i) {
  Add("M");
  // Silent B in Dumb, Thumb, Dumber.
  if ((At(i - 1, "UMB") && (i + 1 == last_ || At(i + 2, "ER"))) || Is(i + 1, 'M')) return i + 2;
  return i + 1;
}

Pos Encoder::EncodeP(Pos i) {
  if (Is(i + 1, 'H')) {
    Add("F");
    return i + 2;
  }
  Add("P");
  return AtAny(i + 1, {"P", "B"}) ? i + 2 : i + 1;  // Campbell
}

Pos Encoder::EncodeR(Pos i) {
  // French final R is silent in the primary: Rogier.
  if (i == last_ && !slavo_germanic_ && At(i - 2, "IE") && !AtAny(i - 4, {"ME", "MA"})) {
    Add("", "R");
  } else {
    Add("R");
  }
  return Is(i + 1, 'R') ? i + 2 : i + 1;
}

Pos Encoder::EncodeS(Pos i) {
  if (AtAny(i - 1, {"ISL", "YSL"})) return i + 1;  // Island, Carlisle
  if (i == 0 && At(0, "SUGAR")) {
    Add("X", "S");
    return i + 1;
  }
  if (At(i, "SH")) {
    // Germanic compounds: Rheinsheim, Holmes.
    Add(AtAny(i + 1, {"HEIM", "HOEK", "HOLM", "HOLZ"}) ? "S" : "X");
    return i + 2;
  }
  if (AtAny(i, {"SIO", "SIA"}) || At(i, "SIAN")) {  // Italian and Armenian
    if (!slavo_germanic_) {
      Add("S", "X");
    } else {
      Add("S");
    }
    return i + 3;
  }
  // German and Anglicised names: Smith / Schmidt, Snider / Schneider.
  if ((i == 0 && AtAny(i + 1, {"M", "N", "L", "W"})) || At(i + 1, "Z")) {
    Add("S", "X");
    return At(i + 1, "Z") ? i + 2 : i + 1;
  }
  if (At(i, "SC")) return EncodeSc(i);
  // French final S is silent in the alternate: Artois.
  if (i == last_ && AtAny(i - 2, {"AI", "OI"})) {
    Add("", "S");
  } else {
    Add("S");
  }
  return AtAny(i + 1, {"S", "Z"}) ? i + 2 : i + 1;
}

Pos Encoder::EncodeSc(Pos i) {
  if (Is(i + 2, 'H')) {
    // Dutch: School, Schooner, Schermerhorn.
    if (AtAny(i + 3, {"OO", "ER", "EN", "UY", "ED", "EM"})) {
      if (AtAny(i + 3, {"ER", "EN"})) {
        Add("X", "SK");
      } else {
        Add("SK");
      }
      return i + 3;
    }
    if (i == 0 && !IsVowel(3) && !Is(3, 'W')) {  // Schlesinger, Schmidt
      Add("X", "S");
    } else {
      Add("X");
    }
    return i + 3;
  }
  if (AtAny(i + 2, {"I", "E", "Y"})) {
    Add("S");
    return i + 3;
  }
  Add("SK");
  return i + 3;
}

Pos Encoder::EncodeT(Pos i) {
  if (At(i, "TION")) {
    Add("X");
    return i + 3;
  }
  if (AtAny(i, {"TIA", "TCH"})) {
    Add("X");
    return i + 3;
  }
  if (At(i, "TH") || At(i, "TTH")) {
    // Thomas, Thompson sound T.
    if (AtAny(i + 2, {"OM", "AM"}) || AtAny(0, {"VAN ", "VON "}) || At(0, "SCH")) {
      Add("T");
    } else {
      Add("0", "T");
    }
    return i + 2;
  }
  Add("T");
  return AtAny(i + 1, {"T", "D"}) ? i + 2 : i + 1;
}

Pos Encoder::EncodeW(Pos i) {
  if (At(i, "WR")) {
    Add("R");
    return i + 2;
  }
  if (i == 0 && (IsVowel(1) || At(0, "WH"))) {
    // Wasserman may also be Vasserman.
    if (IsVowel(1)) {
      Add("A", "F");
    } else {
      Add("A");
    }
  }
  // Arnow, Filipowski: W may be sounded as F.
  if ((i == last_ && IsVowel(i - 1)) ||
      AtAny(i - 1, {"EWSKI", "EWSKY", "OWSKI", "OWSKY"}) || At(0, "SCH")) {
    Add("", "F");
    return i + 1;
  }
  if (AtAny(i, {"WICZ", "WITZ"})) {  // Polish
    Add("TS", "FX");
    return i + 4;
  }
  return i + 1;
}

Pos Encoder::EncodeX(Pos i) {
  // French final X is silent: Breaux.
  if (!(i == last_ && (AtAny(i - 3, {"IAU", "EAU"}) || AtAny(i - 2, {"AU", "OU"})))) {
    Add("KS");
  }
  return AtAny(i + 1, {"C", "X"}) ? i + 2 : i + 1;
}

Pos Encoder::EncodeZ(Pos i) {
  if (Is(i + 1, 'H')) {  // Chinese pinyin: Zhao
    Add("J");
    return i + 2;
  }
  if (AtAny(i + 1, {"ZO", "ZI", "ZA"}) || (slavo_germanic_ && i > 0 && !Is(i - 1, 'T'))) {
    Add("S", "TS");
  } else {
    Add("S");
  }
  return Is(i + 1, 'Z') ? i + 2 : i + 1;
}

}  // namespace

void DoubleMetaphone(std::string_view name, std::vector<std::string>& keys) {
  Encoder encoder(name);
  encoder.Encode();
  keys.emplace_back(encoder.Primary());
  keys.emplace_back(encoder.Alternate());
}

}  // namespace tessel
