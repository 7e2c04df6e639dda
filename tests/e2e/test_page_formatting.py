"""The engine's locale formatting that the page's texts are made with (de-CH, en-GB)."""

import unittest

from harness import E2ETestCase

FORMAT = """
const [locale, kind, value] = arguments;
if (kind === 'number') return new Intl.NumberFormat(locale, {maximumFractionDigits: 1}).format(value);
return new Intl.DateTimeFormat(locale, {dateStyle: 'short', timeStyle: 'short'})
  .format(new Date(value[0], value[1], value[2], value[3], value[4]));
"""


class PageFormattingTest(E2ETestCase):
    def test_numbers_and_dates_as_the_engine_prints_them(self):
        session = self.session("--new-instance")
        cases = [
            ("de-CH", "number", 2048, "2’048"),
            ("de-CH", "number", 1.5, "1.5"),
            ("de-CH", "number", 1.25, "1.3"),
            ("en-GB", "number", 2048, "2,048"),
            ("en-GB", "number", 1.5, "1.5"),
            ("de-CH", "date", [2026, 11, 20, 6, 45], "20.12.26, 06:45"),
            ("en-GB", "date", [2026, 11, 20, 6, 45], "20/12/2026, 06:45"),
        ]
        for locale, kind, value, expected in cases:
            self.assertEqual(session.execute(FORMAT, locale, kind, value), expected, (locale, value))
        self.assertEqual(session.execute("return ['ä', 'a', 'b'].sort(new Intl.Collator('de-CH').compare)"),
                         ["a", "ä", "b"])


if __name__ == "__main__":
    unittest.main()
