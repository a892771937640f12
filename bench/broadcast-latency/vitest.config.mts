// Runs the latency measurement with the integration setup (stand-in on a free port, compiled-in
// addresses pointing at it).
import { dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { ConfigEnv, UserConfig } from 'vitest/config';
import integration from '../../web/vitest.integration.config.ts';

const here = dirname(fileURLToPath(import.meta.url));
const integrationConfig = integration as unknown as (env: ConfigEnv) => Promise<UserConfig>;

export default async (env: ConfigEnv): Promise<UserConfig> => {
  const base = await integrationConfig(env);
  return { ...base, test: { ...base.test, dir: here, include: ['latency.bench-run.ts'], testTimeout: 300_000 } };
};
