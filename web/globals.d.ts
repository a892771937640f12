// Compiled-in deployment settings (config/settings.json), injected by the build.
declare const __QB_SETTINGS__: {
  api_host: string;
  backend_service_domain: string;
  realtime_host: string;
  realtime_publishable_key: string;
  login_site_host: string;
  update_host: string;
  updater_public_key: string;
};
