// Compiled-in service addresses (config/settings.json at build time).

const settings = __QB_SETTINGS__;

export const apiBaseUrl = `https://${settings.api_host}/api`;
export const realtimeServiceUrl = `https://${settings.realtime_host}`;
export const realtimePublishableKey = settings.realtime_publishable_key;
export const loginPageUrl = `https://${settings.login_site_host}/chat/desktop-login`;

/** The version reported to the service; the same as the application definition's. */
export const appVersion = '0.3.18';
