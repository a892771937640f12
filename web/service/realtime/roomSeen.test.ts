import { describe, expect, it } from 'vitest';
import { followRoom, isRoomFollowed, noteRoomSeen, onRoomSeen } from './roomSeen';

describe('room seen', () => {
  it('keeps a room followed while any open room follows it', () => {
    const first = followRoom('dm:a');
    const second = followRoom('dm:a');
    first();
    first();
    expect(isRoomFollowed('dm:a')).toBe(true);
    second();
    expect(isRoomFollowed('dm:a')).toBe(false);
  });

  it('hands seen seqs to every listener, never an empty or broken one', () => {
    const seen: [string, number][] = [];
    const off = onRoomSeen((roomId, seq) => seen.push([roomId, seq]));
    noteRoomSeen('global', 12);
    noteRoomSeen('global', 0);
    noteRoomSeen('global', NaN);
    off();
    noteRoomSeen('global', 13);
    expect(seen).toEqual([['global', 12]]);
  });
});
