// Every request under /api/chat.
import { messageRoutes } from './messageRoutes.mjs';
import { roomRoutes } from './roomRoutes.mjs';
import { searchRoutes } from './search.mjs';
import { mediaRoutes } from './mediaRoutes.mjs';

export const chatRoutes = [...messageRoutes, ...roomRoutes, ...searchRoutes, ...mediaRoutes];
