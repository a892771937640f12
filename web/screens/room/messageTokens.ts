import type { MentionRef } from '../../service/chatRecords';

// Finds addresses, mentions and "#" tags in plain message text. Nothing here builds markup:
// the screens draw every token as text, a link or a button.

export type MessageToken =
  | { type: 'url'; value: string; url: string }
  | { type: 'mention'; value: string; nickname: string }
  | { type: 'tag'; value: string; tag: string }
  | { type: 'text'; value: string };

export type MessagePart =
  | { type: 'link'; value: string; href: string }
  | { type: 'mention'; value: string }
  | { type: 'text'; value: string };

interface Candidate {
  start: number;
  end: number;
  rank: number; // url before mention before tag at equal starts
  token: MessageToken;
}

const httpPattern = /https?:\/\/[^\s<>"]+/g;
const wwwPattern = /www\.[^\s<>"]+/g;
const tagPattern = /#[\uAC00-\uD7A3A-Za-z0-9_]{1,30}/g;
const wwwBlockedBefore = /[A-Za-z0-9@._/-]/;
const trailingPunctuation = new Set([
  '.', ',', '!', '?', ';', ':', "'", ']', ')',
  '\u3002', '\u3001', '\u300D', '\u300F', '\u201D', '\u2019', '\uFF09', '\uFF01', '\uFF1F',
]);
const validAddressStart = /^(?:https?:\/\/|www\.)[^\s/?#.]/;

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function cutTrailing(match: string): string {
  let open = 0;
  let close = 0;
  for (const ch of match) {
    if (ch === '(') open += 1;
    else if (ch === ')') close += 1;
  }
  let text = match;
  while (text.length > 0) {
    const last = text[text.length - 1];
    if (!trailingPunctuation.has(last)) break;
    if (last === ')') {
      if (close <= open) break;
      close -= 1;
    }
    text = text.slice(0, -1);
  }
  return text;
}

function addressCandidates(text: string, out: Candidate[]): void {
  for (const pattern of [httpPattern, wwwPattern]) {
    for (const m of text.matchAll(pattern)) {
      const p = m.index;
      const isWww = m[0].startsWith('www.');
      if (isWww && p > 0 && wwwBlockedBefore.test(text[p - 1])) continue;
      const cut = cutTrailing(m[0]);
      if (!validAddressStart.test(cut)) continue;
      out.push({
        start: p,
        end: p + cut.length,
        rank: 0,
        token: { type: 'url', value: cut, url: isWww ? `https://${cut}` : cut },
      });
    }
  }
}

function mentionCandidates(text: string, mentions: readonly MentionRef[] | null | undefined, out: Candidate[]): void {
  const names = new Set<string>();
  for (const m of mentions ?? []) {
    if (typeof m?.nickname === 'string' && m.nickname !== '') names.add(m.nickname);
  }
  if (names.size === 0) return;
  const alternatives = [...names].sort((a, b) => b.length - a.length).map(escapeRegExp);
  const pattern = new RegExp(`@(?:${alternatives.join('|')})`, 'g');
  for (const m of text.matchAll(pattern)) {
    const p = m.index;
    if (p > 0 && !/\s/.test(text[p - 1])) continue;
    out.push({
      start: p,
      end: p + m[0].length,
      rank: 1,
      token: { type: 'mention', value: m[0], nickname: m[0].slice(1) },
    });
  }
}

function tagCandidates(text: string, out: Candidate[]): void {
  for (const m of text.matchAll(tagPattern)) {
    out.push({
      start: m.index,
      end: m.index + m[0].length,
      rank: 2,
      token: { type: 'tag', value: m[0], tag: m[0].slice(1).toLowerCase() },
    });
  }
}

export function tokenizeMessage(text: string, mentions?: readonly MentionRef[] | null): MessageToken[] {
  if (typeof text !== 'string' || text === '') return [];
  const candidates: Candidate[] = [];
  addressCandidates(text, candidates);
  mentionCandidates(text, mentions, candidates);
  tagCandidates(text, candidates);
  candidates.sort((a, b) => a.start - b.start || a.rank - b.rank);

  const tokens: MessageToken[] = [];
  let end = 0;
  for (const c of candidates) {
    if (c.start < end) continue;
    if (c.start > end) tokens.push({ type: 'text', value: text.slice(end, c.start) });
    tokens.push(c.token);
    end = c.end;
  }
  if (end < text.length) tokens.push({ type: 'text', value: text.slice(end) });
  return tokens;
}

export function messageParts(text: string, mentions?: readonly MentionRef[] | null): MessagePart[] {
  return tokenizeMessage(text, mentions).map((t): MessagePart => {
    if (t.type === 'url') return { type: 'link', value: t.value, href: t.url };
    if (t.type === 'mention') return { type: 'mention', value: t.value };
    return { type: 'text', value: t.value };
  });
}

/** The "@" word the caret is in, for the composer's mention list. */
export function mentionQueryAt(text: string, caret: number): { at: number; query: string } | null {
  const before = text.slice(0, Math.max(0, caret));
  const at = before.lastIndexOf('@');
  if (at < 0) return null;
  if (at > 0 && !/\s/.test(before[at - 1])) return null;
  const query = before.slice(at + 1);
  if (/\s/.test(query)) return null;
  return { at, query };
}

/** The picked members still mentioned in the content, in pick order, each once. */
export function collectMentions(content: string, selected: readonly MentionRef[]): MentionRef[] {
  const found = new Set(
    tokenizeMessage(content, selected)
      .filter((t) => t.type === 'mention')
      .map((t) => t.value),
  );
  const taken = new Set<string>();
  const result: MentionRef[] = [];
  for (const user of selected) {
    if (taken.has(user.userId)) continue;
    if (!found.has(`@${user.nickname}`)) continue;
    taken.add(user.userId);
    result.push(user);
  }
  return result;
}
