// node make_emoji_table.mjs EMOJI_TEST_TXT GEMOJI_INDEX_JS OUTPUT_INC
// Writes the emoji table: every fully-qualified emoji of emoji-test.txt in its order (the Component
// group left out) with its lower-cased name, version, group, skin-tone place and GitHub shortcodes.
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [testFile, gemojiFile, output] = process.argv.slice(2);
const { gemoji } = await import(pathToFileURL(gemojiFile).href);

const groups = ['Smileys & Emotion', 'People & Body', 'Animals & Nature', 'Food & Drink', 'Travel & Places',
  'Activities', 'Objects', 'Symbols', 'Flags'];
const toneModifier = /[\u{1F3FB}-\u{1F3FF}]/u;
const withoutSelector = (s) => s.replaceAll('\uFE0F', '');

const shortcodes = new Map();
for (const g of gemoji) {
  shortcodes.set(g.emoji, g.names);
  if (!shortcodes.has(withoutSelector(g.emoji))) shortcodes.set(withoutSelector(g.emoji), g.names);
}

const entries = [];
let group = -1;
let base = -1;
for (const line of readFileSync(testFile, 'utf8').split('\n')) {
  const header = line.match(/^# group: (.*)$/);
  if (header) { group = groups.indexOf(header[1].trim()); continue; }
  const m = line.match(/^[0-9A-F ]+;\s*fully-qualified\s*# (\S+) E(\d+)\.(\d+) (.*)$/);
  if (!m || group < 0) continue;
  const [, glyph, major, minor, name] = m;
  const entry = { glyph, major: +major, minor: +minor, group, name: name.replace(/[A-Z]/g, (c) => c.toLowerCase()),
    base: -1, tone: 0, codes: shortcodes.get(glyph) ?? shortcodes.get(withoutSelector(glyph)) ?? [] };
  if (toneModifier.test(glyph) && base >= 0) {
    entry.base = base;
    entry.tone = entries.length - base;
    entry.codes = [];
  } else {
    base = entries.length;
  }
  entries.push(entry);
}
for (const e of entries) if (e.base >= 0) entries[e.base].variants = e.tone + 1;
if (entries.length < 3000) throw new Error(`${testFile} holds only ${entries.length} emoji`);

const literal = (s) => JSON.stringify(s);
// Two constant arrays: every shortcode in table order, and the entries naming theirs by place, so
// the compiler sees plain constants rather than thousands of initializer lists to build at start.
let codes = '';
let place = 0;
let rows = '';
for (const [i, e] of entries.entries()) {
  const tone = e.base >= 0 ? `{${e.base}, ${entries[e.base].variants}, ${e.tone}}`
    : e.variants ? `{${i}, ${e.variants}, 0}` : `{}`;
  const span = e.codes.length ? `{kShortcodes + ${place}, ${e.codes.length}}` : `{}`;
  for (const code of e.codes) codes += `${literal(code)},\n`;
  place += e.codes.length;
  rows += `{${literal(e.glyph)}, ${literal(e.name)}, ${e.major}, ${e.minor}, ${e.group}, ${tone}, ${span}},\n`;
}
const body = `// Generated from ${testFile} and ${gemojiFile}.\n` +
  `constexpr std::string_view kShortcodes[] = {\n${codes}};\n` +
  `constexpr EmojiEntry kTable[] = {\n${rows}};\n`;
writeFileSync(output, body);
