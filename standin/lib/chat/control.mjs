export const chatControlRoutes = {};
