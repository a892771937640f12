import { UPDATE_MODES } from './updates.mjs';

// Behaviour switches, changed through POST /control/switches; reset restores these defaults.
export function defaultSwitches() {
  return {
    ticket_ttl_s: 300,
    token_ttl_s: 30 * 24 * 3600,
    ineligible_at_exchange: false,
    rooms_404: false,
    dm_rooms_503: false,
    realtime_token_status: 0,
    realtime_token_ttl_s: 3600,
    dm_enabled: true,
    dm_disabled_users: [],
    sign_fail: false,
    sign_ttl_s: 600,
    upload_500: false,
    soft_warn_word: '경고테스트',
    mute_limit: 20,
    send_rate_count: 10,
    send_rate_window_s: 10,
    dm_daily_limit: 20,
    reaction_rate_per_s: 10,
    update_manifest: 'none',
    update_version: '0.4.0',
    update_download_ms: 0,
  };
}

// Applies known keys whose value has the default's type; answers the keys it refused.
export function applySwitches(current, patch) {
  const defaults = defaultSwitches();
  const refused = [];
  for (const [key, value] of Object.entries(patch ?? {})) {
    if (!(key in defaults)) {
      refused.push(key);
      continue;
    }
    const want = defaults[key];
    const ok =
      Array.isArray(want) ? Array.isArray(value) && value.every((v) => typeof v === 'string')
      : typeof want === 'number' ? typeof value === 'number' && Number.isFinite(value)
      : key === 'soft_warn_word' ? typeof value === 'string' || value === null
      : key === 'update_manifest' ? UPDATE_MODES.includes(value)
      : typeof value === typeof want;
    if (ok) current[key] = value;
    else refused.push(key);
  }
  return refused;
}
