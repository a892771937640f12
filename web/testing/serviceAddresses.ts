// Where the tests address the service: the compiled-in deployment settings, the local stand-in's
// by default, so that no test spells out a host or port of its own.
const settings = __QB_SETTINGS__;

export const serviceOrigin = `https://${settings.api_host}`;
export const realtimeOrigin = `https://${settings.realtime_host}`;
/** The realtime origin as the client's socket addresses it. */
export const realtimeSocketOrigin = `wss://${settings.realtime_host}`;
