#pragma once
// The characters of names that every XML 1.0 reader takes: the rules of the
// fourth edition (Appendix B), which strict parsers still apply, narrower
// than the fifth edition's. Without ":" (names here are unqualified).

namespace zp::data {

// A Letter of Appendix B (BaseChar or Ideographic).
bool isXmlLetter(char32_t c);
// A Letter or "_".
bool isXmlNameStart(char32_t c);
// A Letter, Digit, CombiningChar, Extender, ".", "-" or "_".
bool isXmlNameChar(char32_t c);

} // namespace zp::data
